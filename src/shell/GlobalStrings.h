// Texts the program's files and profile sections share across subsystems.
#pragma once

// The signature at the head of every document file.
inline constexpr char kDocumentSignature[] = "ARVELO QUINT DOCUMENT 42";
// Signatures of translation files: the one written, and an older one still accepted on reading.
inline constexpr char kTranslationFileSignature[] = "QUORLANDS_RC_FILE";
inline constexpr char kTranslationFileSignatureOld[] = "ARVELO_QUINT_RC_FILE";
// The field separator of the translation source text.
inline constexpr char16_t kTranslationFieldSeparator[] = u"\t";
// The statistics settings and their values.
inline constexpr char16_t kStatSection[] = u"Settings\\Stat";
inline constexpr char16_t kStatLastDocSelected[] = u"LastDocForStatSelected";
inline constexpr char16_t kStatLastSavedPopulationDir[] = u"LastSavedStatPopulationDir";
inline constexpr char16_t kStatLastOpenedPopulationFile[] = u"LastOpenededStatPopulationFile";
