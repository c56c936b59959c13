/*
 * Plays a measuring instrument on a pseudo-terminal, so that a driver can talk to it as to a
 * serial port. One thread reads the bytes, cuts them into lines at CR and passes each line to
 * OnLine, which builds the reply; Answer then applies the configured fault and sends it. MI, LT
 * and SPIX take two lines: the command is kept until a line starting with DEL brings its
 * parameter. The logs of received data are shared with other threads under m_Lock. The sample and
 * height generators are pure functions, so a test can compute the values to expect.
 */
#include "G2400Sim.h"
#include "InstrumentSims.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace instrument_sims {

const uint8_t kG2400WakeUpChars[10] = {0x05, 0x01, 0x02, 0x03, 0x04, 0x06, 0x07, 0x08, 0x09, 0x0A};

namespace {

constexpr uint8_t CR = 0x0D, LF = 0x0A, DEL = 0x7F;

// Continues after partial writes and waits a millisecond when the terminal is full. Any other
// error drops the rest without a report, and a descriptor of -1 writes nothing.
void WriteBytes(int fd, const uint8_t* p, size_t n) {
  while (n > 0 && fd >= 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void Append(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
void CrLf(std::vector<uint8_t>& out) { out.insert(out.end(), {CR, LF}); }

// Line ends go before, between and after the texts: two texts give CRLF, first, CRLF, second,
// CRLF. An empty list still gives two CRLF pairs.
std::vector<uint8_t> Lines(const std::vector<std::string>& lines) {
  std::vector<uint8_t> out;
  CrLf(out);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) CrLf(out);
    Append(out, lines[i]);
  }
  CrLf(out);
  return out;
}

// Low byte first, in two's complement: -5 is sent as FB FF.
void PutInt16(std::vector<uint8_t>& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

// A list given in the options replaces the answer entirely, whatever its length. Otherwise six
// values are padded to 13 lines.
std::vector<std::string> G2400Conditions(const TG2400Options& o) {
  if (!o.arrConditions.empty()) return o.arrConditions;
  std::vector<std::string> lines = {std::to_string(o.nRange), "Ra  Rz", o.strLength, "0.8", o.bMicrometre ? "1" : "0", "0"};
  while (lines.size() < 13) lines.push_back("ISO  4287");
  return lines;
}

// The profile number shifts both the phase and the level, by 40 per profile, so samples of one
// profile cannot pass for those of another.
std::vector<int16_t> G2400Samples(int nProfile, int nPoints) {
  std::vector<int16_t> out;
  for (int i = 0; i < nPoints; ++i)
    out.push_back(static_cast<int16_t>(std::lround(300.0 * std::sin(i * 0.07 + nProfile) + 40.0 * nProfile + (i * 13) % 7)));
  return out;
}

// Three decimals each: value 0 is "0.000", and value 1 is 0.125 + 0.2, sent as "0.325".
std::vector<std::string> G2400Heights(int nValues) {
  std::vector<std::string> out;
  for (int i = 0; i < nValues; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", 2.5 * std::sin(i * 0.05) + 0.1 * ((i * 7) % 5));
    out.push_back(text);
  }
  return out;
}

std::string G2400ProfileName(int nProfile) { return "Shaft  " + std::to_string(nProfile); }

// An unknown name also returns None, so ok is what tells it apart from a real "none".
EG2400Fault ParseG2400Fault(const std::string& name, bool& ok) {
  ok = true;
  if (name == "none") return EG2400Fault::None;
  if (name == "error") return EG2400Fault::Error;
  if (name == "cut") return EG2400Fault::Cut;
  if (name == "garbage") return EG2400Fault::Garbage;
  if (name == "negative") return EG2400Fault::NegativeCount;
  if (name == "silence") return EG2400Fault::Silence;
  if (name == "hangup") return EG2400Fault::HangUp;
  if (name == "flood") return EG2400Fault::Flood;
  ok = false;
  return EG2400Fault::None;
}

CG2400Sim::CG2400Sim(TG2400Options options) : m_Options(std::move(options)) {}

CG2400Sim::~CG2400Sim() { Stop(); }

bool CG2400Sim::Start() {
  char path[256] = {};
  if (openpty(&m_nMaster, &m_nSlave, path, nullptr, nullptr) != 0) return false;
  termios t{};
  tcgetattr(m_nSlave, &t);
  // Without raw mode the terminal would echo input and translate CR, which ends every line of this
  // protocol.
  cfmakeraw(&t);
  tcsetattr(m_nSlave, TCSANOW, &t);
  m_strPath = path;
  m_Thread = std::thread([this] { Serve(); });
  return true;
}

void CG2400Sim::Stop() {
  // The flag comes first and the join before the closes, so the thread has finished with the
  // descriptors. A second call finds nothing to join or close.
  m_bStop = true;
  if (m_Thread.joinable()) m_Thread.join();
  if (m_nMaster >= 0) close(m_nMaster);
  if (m_nSlave >= 0) close(m_nSlave);
  m_nMaster = m_nSlave = -1;
}

std::vector<std::string> CG2400Sim::Received() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_arrReceived;
}

std::vector<uint8_t> CG2400Sim::RawReceived() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_arrRaw;
}

void CG2400Sim::HangUpNow() {
  close(m_nMaster);
  close(m_nSlave);
  // Resetting both to -1 keeps Stop from closing them again; the flag ends the Serve loop.
  m_nMaster = m_nSlave = -1;
  m_bHungUp = true;
}

// Counts the answers per key and applies the fault from the nFaultFrom-th one on: with 2, the
// first answer goes out whole and later ones are altered. Once m_bSilent is set, nothing more is
// answered.
void CG2400Sim::Answer(const std::string& key, std::vector<uint8_t> reply) {
  if (m_bSilent) return;
  int seen = 0;
  for (auto& [name, count] : m_arrAnswered)
    if (name == key) seen = ++count;
  if (seen == 0) m_arrAnswered.emplace_back(key, seen = 1);
  if (key == m_Options.strFaultAt && seen >= m_Options.nFaultFrom) {
    switch (m_Options.eFault) {
      case EG2400Fault::Error:
        reply.clear();
        CrLf(reply);
        Append(reply, "Error [" + std::to_string(m_Options.nErrorCode) + "]");
        CrLf(reply);
        break;
      case EG2400Fault::Cut:
        reply.resize(reply.size() / 2);
        m_bSilent = true;
        break;
      case EG2400Fault::Garbage: {
        std::vector<uint8_t> junk;
        // The junk follows a fixed formula, starting 17, 70, 123, so every run sends the same
        // bytes ahead of the reply.
        for (int i = 0; i < 37; ++i) junk.push_back(static_cast<uint8_t>((i * 53 + 17) & 0xFF));
        reply.insert(reply.begin(), junk.begin(), junk.end());
        break;
      }
      case EG2400Fault::Silence:
        m_bSilent = true;
        return;
      case EG2400Fault::Flood:
        // Half the answer, then bytes without end.
        m_bFlooding = true;  // before the half answer: the driver may give up on it at once
        WriteBytes(m_nMaster, reply.data(), reply.size() / 2);
        FloodLine(m_nMaster, m_bStop, size_t{64} << 20, m_Options.flood);
        m_bFlooding = false;
        m_bSilent = true;
        return;
      case EG2400Fault::HangUp:
        WriteBytes(m_nMaster, reply.data(), reply.size() / 3);
        // Gives the peer time to read the first third before the line drops.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        HangUpNow();
        return;
      default:
        break;
    }
  }
  WritePaced(m_nMaster, reply.data(), reply.size(), m_Options.nBaud, 10, m_bStop);
}

void CG2400Sim::OnLine(const std::string& line) {
  const auto take = [&] {
    std::lock_guard<std::mutex> lock(m_Lock);
    // DEL is logged as "=" to keep the list readable: DEL followed by 3 becomes "=3".
    m_arrReceived.push_back(!line.empty() && static_cast<uint8_t>(line[0]) == DEL ? "=" + line.substr(1) : line);
  };
  // A wake-up character is taken once its answer, if any, is out: whoever sees it taken finds the
  // answer on its way.
  if (line.size() == 1 && static_cast<uint8_t>(line[0]) != DEL) {
    if (static_cast<uint8_t>(line[0]) == kG2400WakeUpChars[m_Options.nWakeUpIndex % 10]) Answer("WAKE", {CR, LF});
    take();
    return;
  }
  take();
  if (!line.empty() && static_cast<uint8_t>(line[0]) == DEL) {
    const std::string command = m_strPending, parameter = line.substr(1);
    // Cleared before use, so a second parameter line without a new command matches nothing and
    // gets no answer.
    m_strPending.clear();
    if (command == "MI" || command == "LT") {
      Answer(command, {CR, LF, CR, LF});
    } else if (command == "SPIX") {
      std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nProfileAnswerMs));
      const int n = std::atoi(parameter.c_str());
      const bool negative = m_Options.eFault == EG2400Fault::NegativeCount && m_Options.strFaultAt == "SPIX" + parameter;
      std::vector<uint8_t> reply;
      CrLf(reply);
      // The number is padded to six digits, "3" giving "P000003", and a longer one is cut to its
      // first six characters.
      Append(reply, "P" + std::string(6 - std::min<size_t>(6, parameter.size()), '0') + parameter.substr(0, 6));
      // A profile out of range gets a count of 0 and no samples. Text that is not a number becomes
      // 0 and ends up here too.
      if (n < 1 || n > m_Options.nProfiles) {
        PutInt16(reply, 0);
      } else if (negative) {
        PutInt16(reply, -5);
      } else {
        const std::vector<int16_t> samples = G2400Samples(n, m_Options.nPoints);
        PutInt16(reply, static_cast<int>(samples.size()));
        for (int16_t s : samples) PutInt16(reply, s);
      }
      CrLf(reply);
      Answer("SPIX" + parameter, reply);
    }
    return;
  }
  if (line == "MI" || line == "LT" || line == "SPIX") {
    // No reply yet: the answer waits for the parameter line.
    m_strPending = line;
  } else if (line == "MESS") {
    std::this_thread::sleep_for(std::chrono::milliseconds(m_Options.nTracingMs));
    Answer(line, {CR, LF, 0x13, 0x11, CR, LF});
  } else if (line == "POUT") {
    std::vector<uint8_t> reply;
    CrLf(reply);
    for (const std::string& v : G2400Heights(m_Options.nValues)) {
      Append(reply, v);
      CrLf(reply);
    }
    CrLf(reply);
    Answer(line, reply);
  } else if (line == "SMBD") {
    Answer(line, Lines(G2400Conditions(m_Options)));
  } else if (line == "SPNR") {
    Answer(line, Lines({std::to_string(m_Options.nProfiles)}));
  } else if (line == "SKOP") {
    std::vector<std::string> names;
    for (int i = 1; i <= m_Options.nProfiles; ++i) names.push_back(G2400ProfileName(i));
    Answer(line, Lines(names));
  }
}

void CG2400Sim::Serve() {
  while (!m_bStop && !m_bHungUp) {
    pollfd p{m_nMaster, POLLIN, 0};
    // The 10 ms timeout lets the loop notice a stop request while the line is quiet.
    if (poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) {
      // A hang-up makes poll return at once, so this pause keeps the loop from spinning.
      if (p.revents & (POLLHUP | POLLERR)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    uint8_t buf[512];
    const ssize_t got = read(m_nMaster, buf, sizeof buf);
    if (got <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_arrRaw.insert(m_arrRaw.end(), buf, buf + got);
    }
    // OnLine may hang up partway through the buffer, and the remaining bytes are then ignored. An
    // unfinished line stays in m_strLine for the next read.
    for (ssize_t i = 0; i < got && !m_bHungUp; ++i) {
      if (buf[i] == CR) {
        OnLine(m_strLine);
        m_strLine.clear();
      } else {
        m_strLine.push_back(static_cast<char>(buf[i]));
      }
    }
  }
}

}  // namespace instrument_sims
