/*
 * Builds the standard errors as constant messages, each from its own UUID text. MakeStandardError
 * turns the text into a CUuid, wraps it in a CFormattedString and makes a message of fatal
 * severity from it. The constants are initialised from top to bottom at run time, so initialisers
 * of globals in other source files cannot rely on them being ready. Code throws them, as
 * CSchemaNumber does, or compares a caught message with them.
 */
#include "StdErrors.h"

namespace {

// The text passes through the throwing CUuid constructor. A malformed literal would therefore
// raise an exception during static initialisation, where an escaping exception ends in
// std::terminate. The severity is fixed here for all the constants.
CRodizMessage MakeStandardError(const char16_t* pszUuid) {
  return CRodizMessage(CFormattedString(CUuid(CString(pszUuid))), CRodizMessage::SEVERITY_FATAL_ERROR);
}

}  // namespace

// The UUID texts all differ, and they are the one thing that sets these messages apart here, so a
// new constant needs a UUID of its own.
const CRodizMessage STDERROR_FAILURE = MakeStandardError(u"c9a71b62-5711-11cf-aaff-0020afbce516");
const CRodizMessage STDERROR_INVALID = MakeStandardError(u"c9a71b80-5711-11cf-aaff-0020afbce516");
const CRodizMessage STDERROR_BUSY = MakeStandardError(u"c9a71b81-5711-11cf-aaff-0020afbce516");
const CRodizMessage STDERROR_NOT_BOUND = MakeStandardError(u"c9a71b82-5711-11cf-aaff-0020afbce516");
const CRodizMessage STDERROR_UNKNOWN_NAME = MakeStandardError(u"c9a71b68-5711-11cf-aaff-0020afbce516");
const CRodizMessage STDERROR_NOT_SUPPORTED = MakeStandardError(u"a9b54f70-621f-11cf-ab0b-0020afbce516");
const CRodizMessage STDERROR_READ_ONLY = MakeStandardError(u"a9b54f71-621f-11cf-ab0b-0020afbce516");
const CRodizMessage STDERROR_PARENT_NOT_OBJECT = MakeStandardError(u"7faa6da0-8d41-11cf-ab39-0020af71e433");
const CRodizMessage STDERROR_TYPE_NOT_TEMPLATE = MakeStandardError(u"7faa6da1-8d41-11cf-ab39-0020af71e433");
const CRodizMessage STDERROR_PRIVILEGE_FAILURE = MakeStandardError(u"63c62481-c2b6-11cf-ab3a-0020af71e433");
const CRodizMessage STDERROR_SAVE_CANNOT_OVERWRITE = MakeStandardError(u"de2764d0-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_SAVE_FAILED = MakeStandardError(u"de2764d1-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_SAVE_LOW_DEVICE_SPACE = MakeStandardError(u"002a7d60-d101-11d4-ae77-00105a984cd1");
const CRodizMessage STDERROR_SAVE_TO_INVALID_FOLDER = MakeStandardError(u"be32a0fb-8b05-4736-85b0-0f6b084fb7df");
const CRodizMessage STDERROR_UNKNOWN_OBJECT = MakeStandardError(u"de2764d2-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_UNKNOWN_TEMPLATE = MakeStandardError(u"de2764d3-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_UNKNOWN_OPERATION = MakeStandardError(u"de2764d4-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_UNKNOWN_ATTRIBUTE = MakeStandardError(u"de2764d5-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_NAME_ALREADY_EXISTS = MakeStandardError(u"de2764d6-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_OBJECT_NOT_OPEN = MakeStandardError(u"de2764d7-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_OBJECT_IN_USE = MakeStandardError(u"de2764d8-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_AXIS_IN_USE = MakeStandardError(u"8957e82f-b2a4-448a-b6d6-44e6fb25cb28");
const CRodizMessage STDERROR_DEVICE_IN_USE = MakeStandardError(u"6ca86c1d-7e6c-44fc-8d36-e8b74f084f9b");
const CRodizMessage STDERROR_OPERATION_ABORTED = MakeStandardError(u"de2764d9-f1c5-11cf-aba4-0020afbce516");
const CRodizMessage STDERROR_FILE_WRITE_FAILED = MakeStandardError(u"90116cc1-c600-11d0-85d9-00a0244f6da7");
const CRodizMessage STDERROR_TIMEOUT = MakeStandardError(u"2ada0c00-d0f4-11d0-85e3-00a0244f6da7");
const CRodizMessage STDERROR_TEMPLATE_SCHEMA_NEWER = MakeStandardError(u"88ffb680-82b4-11d2-9a34-00104bb60ede");
const CRodizMessage STDERROR_LOGON_USER_NOT_AUTHENTICATED = MakeStandardError(u"c9ed9142-58a2-11cf-ab01-0020afbce516");
const CRodizMessage STDERROR_ATTRIB_CONVERSION_FAILED = MakeStandardError(u"5dcccbc0-bfb2-11d0-89bf-0020afbce516");
const CRodizMessage STDERROR_ATTRIB_INPUT_CONVERSION_FAILED = MakeStandardError(u"f59e3b40-bfcc-11d0-89bf-0020afbce516");
// A caught message still compares equal to this constant when it carries the attribute's name as a
// parameter.
const CRodizMessage STDERROR_ATTRIB_TYPE_MISMATCH = MakeStandardError(u"0af6aaa0-e8b5-11d0-b152-0020af4b1f55");
