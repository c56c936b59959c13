// Formatted strings, coded messages and the standard errors: parameters, substitution,
// history, and the archive images exchanged with the instrument server.
#include <gtest/gtest.h>

#include <ostream>
#include <set>

#include "AmbruleTestUtils.h"
#include "Exceptions.h"
#include "StdErrors.h"

namespace {

// Exercises formatted strings, which carry nine numbered parameter slots and merge them into $
// placeholders, and coded messages, which wrap such a string as their reason and add a severity, a
// source name and a history of further messages. The archive tests store an object into a byte
// vector, load it back, then alter or shorten the bytes and expect the load to throw. The last
// test pins the UUIDs of the standard errors. This constant is the reason UUID shared by many
// cases; since messages compare by it, objects with different parameters or severities can still
// be equal.
const CUuid kReasonUuid(CString(u"11111111-2222-3333-4444-555555555555"));

CString Param(CFormattedString& f, int n) { return f.GetParameterText(n); }

}  // namespace

TEST(FormattedString, FormatKeepsConversionsOnly) {
  CFormattedString f(kReasonUuid);
  // Each conversion fills the next slot, counting from 1, and the slot's text follows the
  // conversion's own format: %.3f turns 1.5 into 1.500.
  f.Format(u"Axis %d stopped at %.3f mm", 2, 1.5);
  EXPECT_EQ(Param(f, 1), CString(u"2"));
  EXPECT_EQ(Param(f, 2), CString(u"1.500"));
  // Slot 3 was never filled, so it is a null pointer that callers must check. GetNoParams gives
  // the capacity of nine, not the two slots in use.
  EXPECT_EQ(f.GetParameter(3), nullptr);
  EXPECT_EQ(f.GetNoParams(), 9);

  // two conversions replace slots 1 and 2; slots 3 to 5 stay
  CFormattedString g(kReasonUuid);
  g.Format(u"%d%d%d%d%d", 1, 2, 3, 4, 5);
  // %s takes wide text here and %S narrow text, so the letter has to match the argument's
  // character type.
  g.Format(u"%s and %S", u"wide", "narrow");
  EXPECT_EQ(Param(g, 1), CString(u"wide"));
  EXPECT_EQ(Param(g, 2), CString(u"narrow"));
  EXPECT_EQ(Param(g, 5), CString(u"5"));

  CFormattedString none(kReasonUuid);
  // %% is a literal percent sign that takes no argument, so it must not use up a slot.
  none.Format(u"100%% done");
  EXPECT_EQ(none.GetParameter(1), nullptr);

  CFormattedString eleven(kReasonUuid);
  // Eleven conversions meet nine slots. Slot 9 must keep its own 9 and not be overwritten by the
  // 10 or 11 that follow.
  eleven.Format(u"%d%d%d%d%d%d%d%d%d%d%d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
  EXPECT_EQ(Param(eleven, 9), CString(u"9"));

  CFormattedString cut(kReasonUuid);
  cut.Format(u"%d then %5", 7);  // no conversion letter after the second %: the rest is dropped
  EXPECT_EQ(Param(cut, 1), CString(u"7"));
  EXPECT_EQ(cut.GetParameter(2), nullptr);
}

TEST(FormattedString, SubstitutionOfPlaceholders) {
  CFormattedString f(kReasonUuid);
  // With 3 in slot 1 and seven in slot 2, $1 and $2 give those texts and $$ gives one $. The
  // unknown $x, the slotless $0 and the lone $ at the end vanish. A slot number is a single digit,
  // so $12 is slot 1 followed by a plain 2, which makes 32.
  f.SetString(u"a$1b$2c$$d$x$0e$12$", 1);
  f.StreamParameter(1) << 3;
  f.StreamParameter(2) << "seven";
  // Substitution rewrites the held text in place, so the parameters have to be set before this
  // call. The language is left as it was.
  f.PerformSubstitution();
  EXPECT_EQ(f.GetString(), CString(u"a3bsevenc$de32"));
  EXPECT_EQ(f.GetLanguage(), 1);

  CFormattedString unresolved(kReasonUuid);
  // No text was set, so GetString falls back to the UUID's text, and substitution must not replace
  // that fallback with an empty string.
  unresolved.PerformSubstitution();
  EXPECT_EQ(unresolved.GetString(), kReasonUuid.GetString());

  // The function returns a reference, so even a slot outside 1 to 9 needs a real stream for the
  // caller to write to.
  std::ostream& orphan = f.StreamParameter(10);  // out of range: belongs to no message
  orphan << "x";
  EXPECT_EQ(f.GetParameterText(10), CString());
}

TEST(FormattedString, CopiesTurnStreamsIntoStrings) {
  CFormattedString f(kReasonUuid);
  f.StreamParameter(2) << "s" << 1;
  // A standard stream cannot be copied, so the copy renders what was written so far, here "s" and
  // 1, into the plain string s1.
  CFormattedString copy(f);
  ASSERT_NE(copy.GetParameter(2), nullptr);
  EXPECT_EQ(copy.GetParameter(2)->GetType(), CValueContainer::VALUE_STRING);
  EXPECT_EQ(Param(copy, 2), CString(u"s1"));
  // On self-assignment the slots must not be released before they are read, or s1 would be lost.
  copy = copy;
  EXPECT_EQ(Param(copy, 2), CString(u"s1"));
  // Duplicate is called through the base class, and the type check shows that the result is still
  // a formatted string and not cut down to a plain reference. The caller owns the new object,
  // hence the unique_ptr.
  std::unique_ptr<CRodizStringRef> dup(static_cast<CRodizStringRef&>(f).Duplicate());
  EXPECT_EQ(dup->GetType(), CRodizStringRef::STRINGREF_FORMATTED);
}

TEST(FormattedString, ArchiveImage) {
  CFormattedString f(kReasonUuid);
  f.SetString(u"T", 1);
  f.SetHelpId(5);
  f.Format(u"%d", 4);
  f.StreamParameter(3) << "st";
  // The object is stored as its base type, yet the image has to include the parameters as well.
  auto bytes = StoreImage([&](CArchive& ar) { ar << static_cast<CRodizStringRef&>(f); });
  // reference (UUID 16, language 2, text 6, help id 4), count 9, nine type codes, two text images
  ASSERT_EQ(bytes.size(), 28u + 4 + 9 * 4 + 6 + 8);
  // The reference takes bytes 0 to 27, so the count starts at 28 and the first type code at 32,
  // low byte first. A short text image is three marker bytes, a length byte and two bytes for each
  // character: 6 for "4" and 8 for "st".
  EXPECT_EQ(bytes[28], 9);
  EXPECT_EQ(bytes[32], 1);
  CFormattedString back;
  LoadImage(bytes, [&](CArchive& ar) { ar >> back; });
  EXPECT_EQ(back.Uuid(), kReasonUuid);
  EXPECT_EQ(back.GetHelpId(), 5u);
  EXPECT_EQ(Param(back, 1), CString(u"4"));
  ASSERT_NE(back.GetParameter(3), nullptr);
  // The archive keeps the stream kind, whereas copying turns a stream slot into a string slot.
  EXPECT_EQ(back.GetParameter(3)->GetType(), CValueContainer::VALUE_STREAM);
  EXPECT_EQ(Param(back, 3), CString(u"st"));

  // an unknown parameter type code is an archive error, not a silent misreading
  auto bad = bytes;
  // Only the first type code changes, from 1 to 9, and the rest of the image stays well formed, so
  // the exception must come from the code itself.
  bad[32] = 9;
  CFormattedString x;
  EXPECT_THROW(LoadImage(bad, [&](CArchive& ar) { ar >> x; }), CArchiveException);
  // a huge count with no bytes behind it
  auto huge = std::vector<BYTE>(bytes.begin(), bytes.begin() + 32);
  // The image now ends right after a count of 0xFFFFFFFF. The load has to stop with the archive's
  // exception when the bytes run out.
  huge[28] = huge[29] = huge[30] = huge[31] = 0xFF;
  EXPECT_THROW(LoadImage(huge, [&](CArchive& ar) { ar >> x; }), CArchiveException);
}

TEST(RodizMessage, SeverityTable) {
  struct Row {
    CRodizMessage msg;
    bool ok, message, continuable, notify, retryable, warning;
    UINT buttons, icon;
  };
  // Values follow the field order of Row. The groups overlap and need care: a CUserWarning is ok,
  // continuable and a notification, but IsWarning is true just for CCompletedWithWarning, and
  // CContinuableError is continuable without being ok.
  const Row rows[] = {
      {CRodizMessage(), true, false, false, false, false, false, 0, 16},
      {CInformationMsg(), true, true, false, true, false, false, 0, 64},
      {CStatusMsg(), true, true, false, true, false, false, 0, 64},
      {CClientInstruction(), true, false, true, true, false, false, 1, 32},
      {CUserWarning(), true, false, true, true, false, false, 0, 48},
      {CUserQuestion(), true, false, true, true, false, false, 4, 32},
      {CUserQuestionContinueAbort(), true, false, true, true, false, false, 0, 16},
      {CUserQuestionWithCancel(), true, false, true, true, false, false, 3, 32},
      {CCompletedWithWarning(), true, false, false, false, false, true, 0, 48},
      {CContinuableError(), false, false, true, true, false, false, 1, 16},
      {CRetryableError(), false, false, false, false, true, false, 5, 16},
      {CFatalError(), false, false, false, false, false, false, 0, 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.msg.GetSeverity()));
    // The double negation turns any nonzero BOOL into true, so the comparison is about truth and
    // not about the exact integer returned.
    EXPECT_EQ(!!r.msg.IsOk(), r.ok);
    EXPECT_EQ(!!r.msg.IsMessage(), r.message);
    EXPECT_EQ(!!r.msg.IsContinuable(), r.continuable);
    EXPECT_EQ(!!r.msg.IsNotify(), r.notify);
    EXPECT_EQ(!!r.msg.IsRetryable(), r.retryable);
    EXPECT_EQ(!!r.msg.IsWarning(), r.warning);
    EXPECT_EQ(r.msg.GetButtons(), r.buttons);
    EXPECT_EQ(r.msg.GetIcon(), r.icon);
  }
  EXPECT_TRUE(CStatusMsg().IsStatusMsg());
  // A default message is both ok and null, so IsOk alone does not tell a caller that there is a
  // message at all.
  EXPECT_TRUE(CRodizMessage().IsNull());
  // Building from another message takes over that message's severity instead of the class's own,
  // so the C++ type is no proof of the severity.
  EXPECT_EQ(CUserQuestionContinueAbort(CUserQuestion()).GetSeverity(), CRodizMessage::SEVERITY_USER_QUESTION);
}

TEST(RodizMessage, EqualityHistoryAndText) {
  CFormattedString r1(kReasonUuid), r2(kReasonUuid);
  r1.Format(u"%d", 1);
  r2.Format(u"%d", 2);
  // Parameters, severity and source all differ here; the reason UUID alone decides equality.
  EXPECT_TRUE(CFatalError(r1, CRodizName(u"/a", 1)) == CUserWarning(r2));

  CRodizMessage top(CFormattedString(CUuid(CString(u"00000000-0000-0000-0000-000000000001"))),
                    CRodizMessage::SEVERITY_FATAL_ERROR);
  // GetReason gives access to the message's own reason, so text set through it changes the
  // message.
  top.GetReason().SetString(u"top", 1);
  CRodizMessage mid(u"mid", 1, CRodizName(u"/dev/mid", 1), CRodizMessage::SEVERITY_USER_WARNING);
  CRodizMessage deep(CFormattedString(kReasonUuid), CRodizName(u"/dev/deep", 1), CRodizMessage::SEVERITY_FATAL_ERROR);
  // Nesting deep inside mid, and mid inside top, puts deep two levels down for the searches below.
  mid.AddToHistory(deep);
  top.AddToHistory(CRodizMessage(u"first", 1, CRodizName(u"/dev/mid", 1), CRodizMessage::SEVERITY_FATAL_ERROR));
  top.AddToHistory(mid);  // same source: replaces the first
  EXPECT_EQ(top.GetHistoryCount(), 1);
  // The reason of top has another UUID and mid was given only text, so this match and the next
  // come from deep: Contains searches nested histories too.
  EXPECT_TRUE(top.Contains(CFormattedString(kReasonUuid)));
  EXPECT_TRUE(top.Contains(CRodizName(u"/dev/deep", 1)));
  EXPECT_FALSE(top.Contains(CRodizName(u"/dev/none", 1)));
  // Lookup by source finds the later entry, not "first". A source that is not in the history
  // yields a null message, so the result can be used without a separate check.
  EXPECT_EQ(top.GetHistory(CRodizName(u"/dev/mid", 1)).GetString(), CString(u"mid"));
  EXPECT_TRUE(top.GetHistory(CRodizName(u"/dev/none", 1)).IsNull());
  // The direct history entry follows after a blank line. The nested message deep adds nothing to
  // the text. Without a history, as in the next check, one newline still ends the text.
  EXPECT_EQ(top.GetFullString(), CString(u"top\n\nmid"));
  EXPECT_EQ(CRodizMessage(u"x", 1, CRodizName(), CRodizMessage::SEVERITY_STATUS).GetFullString(), CString(u"x\n"));

  // Self-assignment must not clear the history before it has been copied.
  top = top;
  EXPECT_EQ(top.GetHistoryCount(), 1);
  CRodizMessage inner = top.GetHistory(CRodizName(u"/dev/mid", 1));
  top = inner;  // assigning from a copy of its own history
  EXPECT_EQ(top.GetString(), CString(u"mid"));
}

TEST(RodizMessage, ArchiveRoundTripAndHostileImages) {
  CUserWarning warning(CFormattedString(kReasonUuid), CRodizName(u"/dev/x", 1));
  warning.GetReason().Format(u"%d", 42);
  warning.AddToHistory(CFatalError(CFormattedString(kReasonUuid), CRodizName(u"/dev/y", 1)));
  warning.SetReported(TRUE);
  auto bytes = StoreImage([&](CArchive& ar) { ar << warning; });
  CRodizMessage back;
  LoadImage(bytes, [&](CArchive& ar) { ar >> back; });
  // The object loaded into is a plain CRodizMessage, so its severity can only have come from the
  // image.
  EXPECT_EQ(back.GetSeverity(), CRodizMessage::SEVERITY_USER_WARNING);
  EXPECT_EQ(back.GetReason().GetParameterText(1), CString(u"42"));
  EXPECT_TRUE(back.GetSource() == CRodizName(u"/dev/x", 1));
  EXPECT_TRUE(back.HasBeenReported());
  EXPECT_EQ(back.GetHistory(CRodizName(u"/dev/y", 1)).GetSeverity(), CRodizMessage::SEVERITY_FATAL_ERROR);

  // Tries lengths 0, 7, 14 and so on, always short of the full image, with a fresh target each
  // time so that no earlier partial load matters.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    std::vector<BYTE> part(bytes.begin(), bytes.begin() + cut);
    CRodizMessage m;
    EXPECT_THROW(LoadImage(part, [&](CArchive& ar) { ar >> m; }), CArchiveException) << cut;
  }

  // a history nested far deeper than any real message is refused, not recursed into
  CRodizMessage chain;
  // Each pass puts the chain so far into the history of a new message, giving 100 nested levels.
  // Reusing the source /n replaces nothing, because each history holds a single entry.
  for (int i = 0; i < 100; ++i) {
    CRodizMessage outer(CFormattedString(), CRodizName(u"/n", 1), CRodizMessage::SEVERITY_FATAL_ERROR);
    outer.AddToHistory(chain);
    chain = outer;
  }
  // Storing the chain succeeds; the depth limit is enforced on loading.
  auto deep = StoreImage([&](CArchive& ar) { ar << chain; });
  CRodizMessage m;
  EXPECT_THROW(LoadImage(deep, [&](CArchive& ar) { ar >> m; }), CArchiveException);
}

// Since messages are matched by reason UUID, a changed value would stop a standard error from
// being recognised, and a repeated one would make two errors equal. The constants must also stay
// bare, with no parameters, history or source.
TEST(StdErrors, FatalWithDistinctFixedUuids) {
  struct Entry {
    const char* name;
    const CRodizMessage* error;
    const char16_t* uuid;
  };
  const Entry table[] = {
      {"STDERROR_FAILURE", &STDERROR_FAILURE, u"c9a71b62-5711-11cf-aaff-0020afbce516"},
      {"STDERROR_INVALID", &STDERROR_INVALID, u"c9a71b80-5711-11cf-aaff-0020afbce516"},
      {"STDERROR_BUSY", &STDERROR_BUSY, u"c9a71b81-5711-11cf-aaff-0020afbce516"},
      {"STDERROR_NOT_BOUND", &STDERROR_NOT_BOUND, u"c9a71b82-5711-11cf-aaff-0020afbce516"},
      {"STDERROR_UNKNOWN_NAME", &STDERROR_UNKNOWN_NAME, u"c9a71b68-5711-11cf-aaff-0020afbce516"},
      {"STDERROR_NOT_SUPPORTED", &STDERROR_NOT_SUPPORTED, u"a9b54f70-621f-11cf-ab0b-0020afbce516"},
      {"STDERROR_READ_ONLY", &STDERROR_READ_ONLY, u"a9b54f71-621f-11cf-ab0b-0020afbce516"},
      {"STDERROR_PARENT_NOT_OBJECT", &STDERROR_PARENT_NOT_OBJECT, u"7faa6da0-8d41-11cf-ab39-0020af71e433"},
      {"STDERROR_TYPE_NOT_TEMPLATE", &STDERROR_TYPE_NOT_TEMPLATE, u"7faa6da1-8d41-11cf-ab39-0020af71e433"},
      {"STDERROR_PRIVILEGE_FAILURE", &STDERROR_PRIVILEGE_FAILURE, u"63c62481-c2b6-11cf-ab3a-0020af71e433"},
      {"STDERROR_SAVE_CANNOT_OVERWRITE", &STDERROR_SAVE_CANNOT_OVERWRITE, u"de2764d0-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_SAVE_FAILED", &STDERROR_SAVE_FAILED, u"de2764d1-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_SAVE_LOW_DEVICE_SPACE", &STDERROR_SAVE_LOW_DEVICE_SPACE, u"002a7d60-d101-11d4-ae77-00105a984cd1"},
      {"STDERROR_SAVE_TO_INVALID_FOLDER", &STDERROR_SAVE_TO_INVALID_FOLDER, u"be32a0fb-8b05-4736-85b0-0f6b084fb7df"},
      {"STDERROR_UNKNOWN_OBJECT", &STDERROR_UNKNOWN_OBJECT, u"de2764d2-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_UNKNOWN_TEMPLATE", &STDERROR_UNKNOWN_TEMPLATE, u"de2764d3-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_UNKNOWN_OPERATION", &STDERROR_UNKNOWN_OPERATION, u"de2764d4-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_UNKNOWN_ATTRIBUTE", &STDERROR_UNKNOWN_ATTRIBUTE, u"de2764d5-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_NAME_ALREADY_EXISTS", &STDERROR_NAME_ALREADY_EXISTS, u"de2764d6-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_OBJECT_NOT_OPEN", &STDERROR_OBJECT_NOT_OPEN, u"de2764d7-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_OBJECT_IN_USE", &STDERROR_OBJECT_IN_USE, u"de2764d8-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_AXIS_IN_USE", &STDERROR_AXIS_IN_USE, u"8957e82f-b2a4-448a-b6d6-44e6fb25cb28"},
      {"STDERROR_DEVICE_IN_USE", &STDERROR_DEVICE_IN_USE, u"6ca86c1d-7e6c-44fc-8d36-e8b74f084f9b"},
      {"STDERROR_OPERATION_ABORTED", &STDERROR_OPERATION_ABORTED, u"de2764d9-f1c5-11cf-aba4-0020afbce516"},
      {"STDERROR_FILE_WRITE_FAILED", &STDERROR_FILE_WRITE_FAILED, u"90116cc1-c600-11d0-85d9-00a0244f6da7"},
      {"STDERROR_TIMEOUT", &STDERROR_TIMEOUT, u"2ada0c00-d0f4-11d0-85e3-00a0244f6da7"},
      {"STDERROR_TEMPLATE_SCHEMA_NEWER", &STDERROR_TEMPLATE_SCHEMA_NEWER, u"88ffb680-82b4-11d2-9a34-00104bb60ede"},
      {"STDERROR_LOGON_USER_NOT_AUTHENTICATED", &STDERROR_LOGON_USER_NOT_AUTHENTICATED, u"c9ed9142-58a2-11cf-ab01-0020afbce516"},
      {"STDERROR_ATTRIB_CONVERSION_FAILED", &STDERROR_ATTRIB_CONVERSION_FAILED, u"5dcccbc0-bfb2-11d0-89bf-0020afbce516"},
      {"STDERROR_ATTRIB_INPUT_CONVERSION_FAILED", &STDERROR_ATTRIB_INPUT_CONVERSION_FAILED, u"f59e3b40-bfcc-11d0-89bf-0020afbce516"},
      {"STDERROR_ATTRIB_TYPE_MISMATCH", &STDERROR_ATTRIB_TYPE_MISMATCH, u"0af6aaa0-e8b5-11d0-b152-0020af4b1f55"},
  };
  std::set<CString> seen;
  for (const Entry& e : table) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.error->GetSeverity(), CRodizMessage::SEVERITY_FATAL_ERROR);
    EXPECT_FALSE(e.error->IsNull());
    EXPECT_EQ(e.error->GetReason().Uuid(), CUuid(CString(e.uuid)));
    EXPECT_EQ(e.error->GetReason().GetParameter(1), nullptr);
    EXPECT_EQ(e.error->GetHistoryCount(), 0);
    EXPECT_TRUE(e.error->GetSource().IsNullName());
    // insert reports false in second when the UUID is already in the set, so a repeated value
    // fails under the name of its entry.
    EXPECT_TRUE(seen.insert(e.error->GetReason().Uuid().GetString()).second);
  }
  // This is the number of table rows, so a row added above needs this count raised too.
  EXPECT_EQ(seen.size(), 31u);
  // A new message with the same UUID, its own parameter and another severity still equals the
  // constant. Details therefore go on a separate string, and the shared constant stays unchanged.
  CFormattedString timeout(STDERROR_TIMEOUT.GetReason().Uuid());
  timeout.Format(u"%d", 10);
  EXPECT_TRUE(CRodizMessage(timeout, CRodizMessage::SEVERITY_STATUS) == STDERROR_TIMEOUT);
}
