// Log events reach the registered streams that take them, with the default texts of each piece.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LogEvent.h"
#include "RodizHandle.h"
#include "RodizName.h"

namespace {

// Captures what log events send to their streams, so that the tests can compare whole texts. A
// stream takes part from its construction, without a separate call; an event then asks it whether
// it counts and whether it takes the event, and sends its pieces through the output operators.
// Error events write one line, while debug events add an exit line when destroyed, so the tests
// close the event's block before reading m_text. Debug events also share a cached stream count,
// which has to be reset for a test to start from a known state.
class CRecordingStream : public CLogStream {
 public:
  // The two answers are set separately, so a stream can be counted as a listener and still refuse
  // the event.
  explicit CRecordingStream(bool bCounts = true, bool bTakes = true) : m_bCounts(bCounts), m_bTakes(bTakes) {}
  BOOL CountsEvent(CLogEvent*) override { return m_bCounts; }
  BOOL TakesEvent(CLogEvent*) override { return m_bTakes; }
  CLogStream& operator<<(WCHAR ch) override {
    // Narrowing keeps only the low byte, which is enough for the ASCII texts compared here.
    m_text += static_cast<char>(ch);
    return *this;
  }
  CLogStream& operator<<(const WCHAR* psz) override {
    for (; *psz; ++psz) m_text += static_cast<char>(*psz);
    return *this;
  }
  CLogStream& flush() override {
    ++m_nFlushes;
    return *this;
  }
  using CLogStream::operator<<;
  std::string m_text;
  int m_nFlushes = 0;
  bool m_bCounts, m_bTakes;
};

// Debug events refresh their cached stream count only every 101 events: start each test fresh.
void ResetDebugCount() { CDebugEvent::m_sLogCountCheckCount = 0; }

}  // namespace

TEST(Log, NothingIsWrittenWithoutStreams) {
  ResetDebugCount();
  CErrorEvent ev("CX::", "msg", 1);
  EXPECT_FALSE(ev.IsAnyoneLogging());
  EXPECT_EQ(ev.GetLogCount(), 0);
  // With no stream alive, the pieces and the line end must still be accepted; the test only
  // requires that these calls return.
  CDebugEvent dbg("CX::", 8, "F", 3);
  dbg << 5;
  dbg.endline();
}

TEST(Log, ErrorEventPiecesAndDefaultTexts) {
  CRecordingStream s;
  {
    CErrorEvent ev("CRodizContext::", "Get() failed to find attrib - ", 1274);
    // The caller passes a single space; those around 42 and 0.5 in the expected text are added by
    // the event.
    ev << u" " << CRodizName(u"/a/b", 1) << 42 << 0.5 << CRodizHandle(7);
    ev.endline();
  }
  EXPECT_EQ(s.m_text, "At Line  1274 : CRodizContext::Get() failed to find attrib -  /a/b 42  0.5 CRodizHandle = 7\n");
  EXPECT_EQ(s.m_nFlushes, 1);
}

TEST(Log, StreamsThatCountButDoNotTakeReceiveNothing) {
  CRecordingStream taker, silent(true, false);
  {
    CErrorEvent ev("C::", "m", 3);
    ev.endline();
  }
  EXPECT_EQ(silent.m_text, "");
  EXPECT_EQ(taker.m_text, "At Line  3 : C::m\n");
  CRecordingStream copy(taker);  // a copy is not registered; destroying it changes nothing
}

TEST(Log, DebugEventWritesEntryAndExit) {
  ResetDebugCount();
  CRecordingStream s;
  // Reset again now that the stream exists, so the next debug event takes a new count that
  // includes it.
  ResetDebugCount();
  {
    CDebugEvent ev("CRodizName::", 8, "CopyElements", 3);
    ev << 2;
    ev.endline();
  }
  EXPECT_EQ(s.m_text, "CRodizName::CopyElements 2 \nExit CRodizName::CopyElements\n");
}

TEST(Log, DebugCountIsRefreshedEvery101Events) {
  ResetDebugCount();
  { CDebugEvent first("C::", 1, "f", 1); }  // counted: no stream
  CRecordingStream late;
  // The first event cached a count of zero, and these 100 are events 2 to 101, so they still rely
  // on it and the late stream gets nothing.
  for (int i = 0; i < 100; ++i) {
    CDebugEvent ev("C::", 1, "f", 1);
  }
  EXPECT_EQ(late.m_text, "");
  { CDebugEvent ev("C::", 1, "f", 1); }  // the 102nd asks the router again
  EXPECT_NE(late.m_text, "");
}

TEST(Log, ErrorEventsOfThreadsNeverInterleave) {
  CRecordingStream a, b;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        CErrorEvent ev("T::", "m", t);
        ev << i;
        ev.endline();
      }
    });
  }
  // The recorded strings have no lock of their own here, so they are read only after every thread
  // has finished.
  for (auto& th : threads) th.join();
  for (const std::string* text : {&a.m_text, &b.m_text}) {
    size_t lines = 0, pos = 0;
    while ((pos = text->find('\n', pos)) != std::string::npos) ++lines, ++pos;
    // Four threads write 200 events each, and both streams receive all 800.
    EXPECT_EQ(lines, 800u);
    // every line is one whole event
    size_t start = 0;
    while (start < text->size()) {
      size_t end = text->find('\n', start);
      std::string line = text->substr(start, end - start);
      EXPECT_EQ(line.rfind("At Line ", 0), 0u) << line;
      // A whole line has three colons, one after the line number and two in "T::"; pieces of two
      // events mixed together would change the count.
      EXPECT_EQ(std::count(line.begin(), line.end(), ':'), 3) << line;
      start = end + 1;
    }
  }
}
