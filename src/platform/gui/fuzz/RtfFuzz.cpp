// Driver of the fuzz target over the RTF reader, without a fuzzing engine: seeds are RTF as rich edit
// controls write it and as the writer writes it; each input is read, written and read again.
//
//   q_fuzz_rtf [--runs N] [--seed S] [files...]
//
// CI replays a bounded run under AddressSanitizer and UBSan.
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include "FuzzDriver.h"
#include "RichTextImpl.h"

namespace {

FuzzBytes BytesOf(const char* s) { return FuzzBytes(s, s + std::strlen(s)); }

void ReadOne(const FuzzBytes& input) {
  QTextDocument doc;
  QTextCursor c(&doc);
  QRtfRead(c, QByteArray(reinterpret_cast<const char*>(input.data()), static_cast<qsizetype>(input.size())));
  const QByteArray again = QRtfWrite(doc);
  QTextDocument back;
  QTextCursor b(&back);
  QRtfRead(b, again);
}

// Flips, inserts (braces, backslashes, digits most of all), cuts and repeats bytes.
void Mutate(FuzzBytes& v, std::mt19937& rng) {
  static const char kSpecial[] = "{}\\'*;0123456789-u ";
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    const size_t at = v.empty() ? 0 : rng() % v.size();
    switch (rng() % 5) {
      case 0:
        if (!v.empty()) v[at] = static_cast<uint8_t>(rng());
        break;
      case 1: v.insert(v.begin() + static_cast<long>(at), static_cast<uint8_t>(kSpecial[rng() % (sizeof(kSpecial) - 1)])); break;
      case 2:
        if (!v.empty()) v.resize(at);
        break;
      case 3: {
        if (v.empty()) break;
        const size_t n = std::min<size_t>(v.size() - at, 1 + rng() % 64);
        const FuzzBytes piece(v.begin() + static_cast<long>(at), v.begin() + static_cast<long>(at + n));
        for (int k = 0; k < 1 + static_cast<int>(rng() % 50); ++k) v.insert(v.begin() + static_cast<long>(at), piece.begin(), piece.end());
        break;
      }
      default:
        if (!v.empty()) v.erase(v.begin() + static_cast<long>(at));
        break;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  std::vector<FuzzBytes> seeds = {
      BytesOf("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fmodern\\fprq1 Courier "
              "New;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n{\\*\\generator x;}\\viewkind4\\uc1\\pard\\tx720\\qc"
              "\\f0\\fs20 caf\\'e9\\tab\\cf1\\b \\u8364?\\b0\\line x\\par\r\n\\pard\\f1\\i\\ul y\\ulnone\\protect z\\par}"),
      BytesOf("{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title t}}{\\pict\\wmetafile8 0a0b}\\uc2\\u-4000?? a}"),
  };
  {
    QTextDocument d;
    QTextCursor c(&d);
    QRtfRead(c, QByteArray(reinterpret_cast<const char*>(seeds[0].data()), static_cast<qsizetype>(seeds[0].size())));
    const QByteArray w = QRtfWrite(d);
    seeds.emplace_back(w.begin(), w.end());
  }
  return RunFuzzDriver(argc, argv, seeds, Mutate, ReadOne);
}
