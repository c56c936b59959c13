// Two more instruments on a pseudo-terminal.
//
// Form ZolyVelk+: the measurement is started on the instrument, which then sends the text of a
// ".prf" profile file, unprompted, in chunks with pauses between them (Send).
//
// Perthometer S4P: the program leads. 0x03 wakes it; every command is a text ended by CR. "EXT n"
// is acknowledged by an empty frame (7B 0D 0A 7D 0D 0A); "EXT LT" and "EXT PT" answer with a 28-byte
// text frame ("{" CR LF, 20 characters, CR LF "}" CR LF); "EXT PR 2 0" chooses the binary format and
// is not answered; "EXT PR 1" sends the stored profile as pairs of a header frame (text
// "PR  t n c": type code, total sample count, profile checksum) and a data block ("{" CR LF, a
// big-endian count N, N big-endian values, a big-endian checksum of N and the values, "}" CR LF).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace instrument_sims {

struct TZolyVelkOptions {
  std::vector<uint8_t> content;  // the bytes of the profile file
  size_t nChunk = 0;             // bytes per write (0: all at once)
  int nPauseMs = 0;              // between two chunks
  bool bEndless = false;         // a line that never stops: the content again and again
  bool bHangUp = false;          // the line drops halfway through the content
};

class CZolyVelkPlusSim {
 public:
  explicit CZolyVelkPlusSim(TZolyVelkOptions options = {});
  ~CZolyVelkPlusSim();
  CZolyVelkPlusSim(const CZolyVelkPlusSim&) = delete;
  CZolyVelkPlusSim& operator=(const CZolyVelkPlusSim&) = delete;

  bool Start();
  void Stop();
  const std::string& DevicePath() const { return m_strPath; }
  // A measurement ended on the instrument: the file goes out now.
  void Send();
  // The same with other content.
  void Send(std::vector<uint8_t> content);
  // Every chunk written (never, for an endless line).
  bool Sent() const { return m_bSent.load(); }
  uint64_t BytesSent() const { return m_nBytesSent.load(); }

 private:
  void Serve();

  TZolyVelkOptions m_Options;
  int m_nMaster = -1;
  int m_nSlave = -1;
  std::string m_strPath;
  std::thread m_Thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bSendNow{false};
  std::atomic<bool> m_bSent{false};
  std::atomic<uint64_t> m_nBytesSent{0};
  std::mutex m_Lock;
};

enum class ES4PFault {
  None,
  BlockChecksum,    // every block's checksum one too high
  ProfileChecksum,  // the header's profile checksum one too high
  Garbage,          // junk bytes before every frame
  Overlong,         // the last block carries more values than the header counts
  LtZero,           // the traverse length reads 0
  Silence,          // no answer to "EXT PR 1"
  HangUp,           // the line drops in the middle of the first block
  Flood,            // the first header, then bytes without end
};

struct TS4POptions {
  int nPoints = 1200;
  int nBlock = 500;  // values per block (a header before each)
  int nTypeCode = 21;
  std::string strLt = "5.600";  // five characters
  std::string strUnit = "mm";
  ES4PFault eFault = ES4PFault::None;
  size_t nPiece = 0;  // replies written in pieces of this many bytes (0: whole)
  int nPieceDelayMs = 20;
  int nBaud = 0;  // replies paced at this speed, 8N1 (0: as fast as the line takes them)
};

// The values the instrument holds: a reproducible roughness profile.
std::vector<int16_t> S4PSamples(int nPoints);
// 16-bit sum of the values, as the header carries it (signed).
int S4PProfileChecksum(const std::vector<int16_t>& values);
// Frames as the instrument writes them.
std::vector<uint8_t> S4PTextFrame(const std::string& text);  // the text padded to 20 characters
std::vector<uint8_t> S4PDataBlock(const std::vector<int16_t>& values, int nChecksumDelta = 0);
std::vector<uint8_t> S4PProfileReply(const TS4POptions& options);
ES4PFault ParseS4PFault(const std::string& name, bool& ok);

class CS4PSim {
 public:
  explicit CS4PSim(TS4POptions options = {});
  ~CS4PSim();
  CS4PSim(const CS4PSim&) = delete;
  CS4PSim& operator=(const CS4PSim&) = delete;

  bool Start();
  void Stop();
  const std::string& DevicePath() const { return m_strPath; }
  // Everything the program wrote, in order.
  std::vector<uint8_t> Received();
  int Wakes() const { return m_nWakes.load(); }
  bool HungUp() const { return m_bHungUp.load(); }
  // True while a flood goes out: a flood only moves on as the program reads it.
  bool Flooding() const { return m_bFlooding.load(); }

 private:
  void Serve();
  void Command(const std::string& line);
  void Write(const std::vector<uint8_t>& bytes);

  TS4POptions m_Options;
  int m_nMaster = -1;
  int m_nSlave = -1;
  std::string m_strPath;
  std::thread m_Thread;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bHungUp{false};
  std::atomic<bool> m_bFlooding{false};
  std::atomic<int> m_nWakes{0};
  std::mutex m_Lock;
  std::vector<uint8_t> m_Received;
};

}  // namespace instrument_sims
