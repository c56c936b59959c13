// The table every driver's faults run through, one shape for all: (fault, where) -> (no profile, the
// message, ended within its bound, port free). A run ends on the driver's own give-up, which it writes
// to the trace with the message the dialog shows; the test's guard only keeps a driver that never ends
// from hanging the suite, and is never what ends a row.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "HostileLine.h"
#include "MessageBoxes.h"
#include "SlowLineRows.h"
#include "resource.h"

// What a row expects: the message's string and its number (-1: any number, where it has one).
struct TFaultEnd {
  UINT nMessageId;
  int nValue = -1;
};

// A slow serial line that never stops talking: far below the bytes' bound within any time-out.
constexpr int kSlowFloodBytesPerSecond = 4000;

// The message a run ended with, as the row expects it.
inline void ExpectFailureText(const TFaultEnd& end, const CString& strFailure) {
  const CString format = LoadStringById(end.nMessageId);
  const int at = format.Find(u"%d");
  if (at < 0) {
    EXPECT_EQ(strFailure.ToUtf8(), format.ToUtf8());
  } else if (end.nValue >= 0) {
    EXPECT_EQ(strFailure.ToUtf8(), FormatStringById(end.nMessageId, end.nValue).ToUtf8());
  } else {
    // The format's text around a number.
    const CString head = format.Left(at), tail = format.Mid(at + 2);
    EXPECT_EQ(strFailure.Left(head.GetLength()).ToUtf8(), head.ToUtf8());
    EXPECT_EQ(strFailure.Right(tail.GetLength()).ToUtf8(), tail.ToUtf8());
    const CString number = strFailure.Mid(head.GetLength(), strFailure.GetLength() - head.GetLength() - tail.GetLength());
    EXPECT_FALSE(number.IsEmpty());
    EXPECT_EQ(number.SpanIncluding(u"0123456789"), number) << number.ToUtf8();
  }
}

// The run's end as the row expects it. strTrace is the trace written during the run.
inline void ExpectFaultEnd(const char* pszFault, const char* pszWhere, const TFaultEnd& end, bool bFinished,
                           bool bProfile, const CString& strFailure, const std::string& strTrace, bool bPortFree) {
  SCOPED_TRACE(std::string(pszFault) + " at " + pszWhere);
  EXPECT_TRUE(bFinished) << "the driver never gave up";
  EXPECT_FALSE(bProfile);
  ExpectFailureText(end, strFailure);
  // The driver's give-up, in its own words, is what ended the run.
  EXPECT_NE(strTrace.find("the run ends without a profile: " + strFailure.ToUtf8()), std::string::npos)
      << strTrace.substr(strTrace.size() > 4000 ? strTrace.size() - 4000 : 0);
  EXPECT_TRUE(bPortFree);
}
