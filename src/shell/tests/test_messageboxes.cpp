/*
 * Follows a message-box request to its outcome: shown through the installed hook, or left unshown
 * and then logged, recorded in the current document or dropped. The fixture supplies a translator
 * for the texts, a fake document and an empty log, and a test that wants boxes shown installs the
 * recording hook itself. The callbacks are free functions, so they share file-level state with the
 * tests: the texts, the boxes shown, the next answer and the current document. SetUp has to reset
 * that state for each test, after the base fixture has reset the shell.
 */
#include <map>
#include <thread>
#include <vector>

#include "ShellTestEnv.h"

namespace {

// Texts the tests give to string ids through the translator (the interface is not English).
std::map<UINT, std::u16string>& Texts() {
  static std::map<UINT, std::u16string> texts;
  return texts;
}

// kIdEmpty has no entry in the map, so the lookup returns FALSE for it and its text stays empty,
// which the tests of empty strings rely on.
BOOL Translate(UINT nID, CString& strText) {
  auto it = Texts().find(nID);
  if (it == Texts().end()) return FALSE;
  strText = CString(it->second);
  return TRUE;
}

struct TShownBox {
  CString strText;
  UINT nType;
  UINT nHelpId;
};
std::vector<TShownBox>& Shown() {
  static std::vector<TShownBox> shown;
  return shown;
}
// The hook returns this for whatever box it gets, even a button the box does not have. A test can
// so tell the hook's answer from one the shell chose itself.
int s_nAnswer = IDYES;

int RecordingHook(const CString& strText, UINT nType, UINT nHelpId) {
  Shown().push_back({strText, nType, nHelpId});
  return s_nAnswer;
}

// GetErrorMessageText hands out a reference, so recorded messages go straight into m_strErrors,
// where the tests read them.
class CFakeDocument : public IMessageTargetDocument {
 public:
  int GetRefreshState() const override { return m_nRefreshState; }
  CString& GetErrorMessageText() override { return m_strErrors; }
  int m_nRefreshState = 0;
  CString m_strErrors;
};
CFakeDocument* s_pDocument = nullptr;
// The pointer is read at each call, so a test can take the document away after SetUp just by
// setting s_pDocument to null.
IMessageTargetDocument* CurrentDocument() { return s_pDocument; }

constexpr UINT kIdA = 64001, kIdB = 64002, kIdEmpty = 64003, kIdFormat = 64004;

class MessageBoxTest : public ShellTest {
 protected:
  // The base SetUp has to run first. It points TMPDIR at the test's own folder, where the log is
  // created, and it resets the language, translator and document provider, which would undo the
  // settings made below.
  void SetUp() override {
    ShellTest::SetUp();
    CreateEmptyLog();
    Texts() = {{kIdA, u"Not enough points to create the profile!"},
               {kIdB, u"These surfaces cannot be subtracted"},
               {kIdFormat, u"%d points in %s"}};
    g_nInterfaceLanguage = 0;
    SetStringTranslator(&Translate);
    Shown().clear();
    s_nAnswer = IDYES;
    s_pDocument = &m_doc;
    SetCurrentDocumentProvider(&CurrentDocument);
  }
  void TearDown() override {
    // The pointer refers to a member of this fixture, so it is cleared before the fixture object
    // goes away.
    s_pDocument = nullptr;
    ShellTest::TearDown();
  }

  // The log without its time prefixes.
  std::vector<std::string> LogLines() const {
    // Each line must be a 24-character time prefix, the text and a CR LF. For the text "A" the
    // line end is found at pos + 25, so one character is taken from pos + 24 and the next line
    // starts at pos + 27.
    std::vector<std::string> lines;
    const std::string text = LogText();
    for (size_t pos = 0; pos < text.size();) {
      const size_t end = text.find("\r\n", pos);
      lines.push_back(text.substr(pos + 24, end - pos - 24));
      pos = end + 2;
    }
    return lines;
  }

  CFakeDocument m_doc;
};

}  // namespace

// No hook is installed, so nothing can be shown and each box gets its most cautious answer: Cancel
// where there is such a button, otherwise No or Abort, and OK when that is the only choice. Icon
// flags combined with the button style do not change the answer.
TEST_F(MessageBoxTest, UnshownBoxesLogTheTextAndDecline) {
  const struct {
    UINT nType;
    int nExpected;
  } cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},    {MB_OKCANCEL, IDCANCEL},         {MB_YESNO | MB_ICONQUESTION, IDNO},
      {MB_YESNOCANCEL, IDCANCEL},      {MB_RETRYCANCEL, IDCANCEL},      {MB_ABORTRETRYIGNORE, IDABORT},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageBoxById(kIdA, c.nType, static_cast<UINT>(-1)), c.nExpected) << c.nType;
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), std::size(cases));
  EXPECT_EQ(lines[0], "Masked error msg: Not enough points to create the profile!");
  EXPECT_TRUE(m_doc.m_strErrors.IsEmpty()) << "only the maskable boxes record into the document";
}

TEST_F(MessageBoxTest, InstalledHookShowsBoxesUnlessTheRunIsAutomated) {
  SetMessageBoxHook(&RecordingHook);
  s_nAnswer = IDNO;
  EXPECT_EQ(MessageBoxById(kIdA, MB_YESNO, static_cast<UINT>(-1)), IDNO);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].strText, CString(u"Not enough points to create the profile!"));
  EXPECT_EQ(Shown()[0].nType, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(Shown()[0].nHelpId, static_cast<UINT>(-1));
  // IDNO is no button of an MB_OK box; getting it back shows that the hook's answer is passed on
  // unchanged.
  EXPECT_EQ(ShowMaskableMessageBoxById(kIdB, MB_OK, TRUE), IDNO);
  EXPECT_EQ(Shown().size(), 2u);
  EXPECT_TRUE(LogText().empty());

  // The hook stays installed, so the automated run alone keeps the next two boxes from being
  // shown. An unshown plain box answers IDCANCEL, but a maskable one returns 0, which is no
  // button's id.
  SetAutomatedRun(TRUE);
  EXPECT_EQ(MessageBoxById(kIdA, MB_OKCANCEL, 0), IDCANCEL);
  EXPECT_EQ(ShowMaskableMessageBox(u"masked", MB_OKCANCEL, TRUE), 0);
  EXPECT_EQ(Shown().size(), 2u);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Masked error msg: Not enough points to create the profile!",
                                                  "Masked error msg: masked"}));
}

// The window layer installs its hook on its own thread, and only that thread's boxes can be shown: a
// box asked by a worker is logged as an unshown one and declined.
TEST_F(MessageBoxTest, ABoxAskedOnAnotherThreadIsLoggedAndDeclined) {
  SetMessageBoxHook(&RecordingHook);
  s_nAnswer = IDYES;
  BOOL bCanShow = TRUE;
  // nMaskable starts at -1 so that the 0 checked later must have come from the call.
  int nAnswer = 0, nMaskable = -1;
  // join() ends the worker before the captured locals are read, so they need no locking. The
  // checks are made on the main thread, after it.
  std::thread([&] {
    bCanShow = CanShowMessageBoxes();
    nAnswer = MessageBoxById(kIdA, MB_YESNO, 0);
    nMaskable = ShowMaskableMessageBox(u"from a worker", MB_OK, TRUE);
  }).join();
  EXPECT_FALSE(bCanShow);
  EXPECT_EQ(nAnswer, IDNO);
  EXPECT_EQ(nMaskable, 0);
  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Masked error msg: Not enough points to create the profile!",
                                                  "Masked error msg: from a worker"}));
  // The installing thread's boxes are shown as before.
  EXPECT_TRUE(CanShowMessageBoxes());
  EXPECT_EQ(MessageBoxById(kIdA, MB_YESNO, 0), IDYES);
  EXPECT_EQ(Shown().size(), 1u);
}

// A caption reaches the hook for its own box only.
TEST_F(MessageBoxTest, ACaptionIsSeenByTheHookForItsBoxOnly) {
  // The list is static so that the lambda can use it without capturing anything and still convert
  // to a plain function pointer. It is cleared because it outlives the test when the tests are
  // repeated in one process.
  static std::vector<CString> captions;
  captions.clear();
  SetMessageBoxHook([](const CString&, UINT, UINT) {
    captions.push_back(GetMessageBoxCaption());
    return IDYES;
  });
  EXPECT_EQ(MessageBoxById(kIdA, MB_YESNO, 0, u"Quorlands v4.1"), IDYES);
  // This box passes no caption, so the hook must see an empty one and not the text left from the
  // call before.
  EXPECT_EQ(MessageBoxById(kIdA, MB_YESNO, 0), IDYES);
  EXPECT_EQ(captions, (std::vector<CString>{u"Quorlands v4.1", u""}));
  EXPECT_TRUE(GetMessageBoxCaption().IsEmpty());
}

// The hook is installed and would show both boxes; disabling the messages is what keeps them away
// from it.
TEST_F(MessageBoxTest, DisabledMessagesAreRecordedInTheDocumentAndTheLog) {
  SetMessageBoxHook(&RecordingHook);
  EnableErrorMessages(FALSE);
  EXPECT_EQ(ShowMaskableMessageBox(u"A", MB_OK, TRUE), 0);
  // The percent signs must come through unchanged in both the document and the log: the text is a
  // finished message, not a format to be filled in.
  EXPECT_EQ(ShowMaskableMessageBox(u"B has %d and %s", MB_YESNO, TRUE), 0);
  EXPECT_TRUE(Shown().empty());
  // A semicolon separates the recorded messages, with none before the first.
  EXPECT_EQ(m_doc.m_strErrors, CString(u"A;B has %d and %s"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Masked error msg: A", "Masked error msg: B has %d and %s"}));
}

TEST_F(MessageBoxTest, DisabledMessagesWithoutRecordFlagAreDropped) {
  EnableErrorMessages(FALSE);
  EXPECT_EQ(ShowMaskableMessageBox(u"dropped", MB_OK, FALSE), 0);
  EXPECT_TRUE(LogText().empty());
  EXPECT_TRUE(m_doc.m_strErrors.IsEmpty());
}

TEST_F(MessageBoxTest, IntermediateRefreshShowsLogsAndRecordsNothing) {
  SetMessageBoxHook(&RecordingHook);
  // An intermediate refresh silences maskable boxes whether messages are enabled or not, and does
  // so even though the record flag is TRUE.
  m_doc.m_nRefreshState = REFRESH_STATE_INTERMEDIATE;
  for (BOOL bEnabled : {TRUE, FALSE}) {
    EnableErrorMessages(bEnabled);
    EXPECT_EQ(ShowMaskableMessageBox(u"x", MB_OK, TRUE), 0);
  }
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(LogText().empty());
  EXPECT_TRUE(m_doc.m_strErrors.IsEmpty());
}

TEST_F(MessageBoxTest, WithoutDocumentMaskedMessagesStillReachTheLog) {
  s_pDocument = nullptr;
  EnableErrorMessages(FALSE);
  EXPECT_EQ(ShowMaskableMessageBox(u"no document", MB_OK, TRUE), 0);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Masked error msg: no document"}));
}

TEST_F(MessageBoxTest, EmptyStringReturnsCancelWithoutBoxOrLog) {
  SetMessageBoxHook(&RecordingHook);
  // An empty text is answered with IDCANCEL in both states. With messages disabled a box with a
  // text would return 0, so the check for an empty text comes before the masking.
  EXPECT_EQ(ShowMaskableMessageBoxById(kIdEmpty, MB_OK, TRUE), IDCANCEL);
  EnableErrorMessages(FALSE);
  EXPECT_EQ(ShowMaskableMessageBoxById(kIdEmpty, MB_OK, TRUE), IDCANCEL);
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(LogText().empty());
  EXPECT_TRUE(LoadStringById(kIdEmpty).IsEmpty());
}

TEST_F(MessageBoxTest, StringsAreTranslatedOnlyForOtherLanguages) {
  CString str;
  EXPECT_TRUE(LoadTranslatedString(kIdA, str));
  EXPECT_EQ(str, CString(u"Not enough points to create the profile!"));
  g_nInterfaceLanguage = 1;
  // str still holds the text of the first call, so finding it empty afterwards shows that a failed
  // load clears the output.
  EXPECT_FALSE(LoadTranslatedString(kIdA, str)) << "English reads the string table alone";
  EXPECT_TRUE(str.IsEmpty());
}

TEST_F(MessageBoxTest, FormatStringByIdFormatsTheTranslatedFormat) {
  EXPECT_EQ(FormatStringById(kIdFormat, 12, u"the profile"), CString(u"12 points in the profile"));
  EXPECT_TRUE(FormatStringById(kIdEmpty, 12).IsEmpty());
}

TEST_F(MessageBoxTest, MicroSignSubstitutionFollowsThePreference) {
  const CString text(u"\u00B5m and \u00C5, 2 \u00B5\u00C5");
  EXPECT_EQ(SubstituteMicroSign(text), text);
  // The preference is looked up at each call: the same text comes back unchanged before this line
  // and with plain letters after it.
  GetNumbersPrefs().m_bSubstituteCharacters = 1;
  EXPECT_EQ(SubstituteMicroSign(text), CString(u"um and A, 2 uA"));
}

TEST_F(MessageBoxTest, KernelMessagesComeFromTheStringTable) {
  g_nInterfaceLanguage = 1;
  // With language 1 the ids are looked up in the program's string table, not in the map above. The
  // two calls reach the log by different ways: this box has no hook to show it, and the next is
  // masked.
  EXPECT_EQ(MessageBoxById(290, MB_OK, static_cast<UINT>(-1)), IDOK);
  EnableErrorMessages(FALSE);
  EXPECT_EQ(ShowMaskableMessageBoxById(7566, MB_OK | MB_ICONERROR, TRUE), 0);
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{
                "Masked error msg: Not enough points to create the profile!",
                "Masked error msg: These surfaces cannot be subtracted, the spatial resolution is too different"}));
}

// A computation's message shown by its caller: a maskable one as the maskable box (recorded while
// messages are disabled), any other as MessageBoxById, which the "MESSAGES" command does not mask.
TEST_F(MessageBoxTest, UserMessagesAreShownAsTheBoxTheyName) {
  // The third field of the message picks the path. With messages disabled, FALSE still shows the
  // box and leaves document and log alone, while TRUE is recorded in both and never reaches the
  // hook.
  SetMessageBoxHook(&RecordingHook);
  EnableErrorMessages(FALSE);
  ShowUserMessage({kIdA, MB_OK, FALSE});
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].strText, CString(u"Not enough points to create the profile!"));
  EXPECT_EQ(Shown()[0].nType, static_cast<UINT>(MB_OK));
  EXPECT_EQ(Shown()[0].nHelpId, static_cast<UINT>(-1));
  ShowUserMessage({kIdB, MB_OK | MB_ICONERROR, TRUE});
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_EQ(m_doc.m_strErrors, CString(u"These surfaces cannot be subtracted"));
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Masked error msg: These surfaces cannot be subtracted"}));
}
