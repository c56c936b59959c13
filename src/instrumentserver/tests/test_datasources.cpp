// Data sources, grouping attributes and multiplot cell allocations.
#include <gtest/gtest.h>

#include "AmbruleTestUtils.h"
#include "DataSource.h"
#include "Exceptions.h"
#include "GroupingAttribute.h"
#include "MultiplotCellAllocations.h"
#include "StdNames.h"

// Exercises data sources, grouping attributes and multiplot cell tables through their public
// calls, each starting from an empty object to pin down its defaults. Values are then set, carried
// through another form and compared: data sources go through an attribute value, groupings through
// an archive, and cell tables through both a context and an archive. Refused input is covered too,
// by a FALSE result, a null name or an exception, depending on the call.
TEST(DataSource, DescriptionsAndMapping) {
  CDataSource fresh;
  EXPECT_TRUE(fresh.GetType().Uuid().IsNull());
  CRodizName name;
  EXPECT_FALSE(fresh.GetRawDataSourceName(name));
  CStringRefChoiceArray kinds;
  fresh.GetDataSourceTypes(kinds);
  ASSERT_EQ(kinds.GetSize(), 3);
  EXPECT_TRUE(kinds[0] == CDataSource::LogicalKind());
  EXPECT_TRUE(kinds[2] == CDataSource::AbsoluteKind());
  CNameChoiceArray logical;
  fresh.GetLogicalDataSourceTypes(logical);
  ASSERT_EQ(logical.GetSize(), 17);
  EXPECT_TRUE(logical[0] == NAME_LOGICAL_ANCHOR);
  EXPECT_TRUE(logical[16] == NAME_LOGICAL_CURRENT_ROTARY_STAGE);

  CRodizName object(u"/Root/Obj", 1);
  object.GenerateNewUuid(FALSE);
  CDataSource abs;
  EXPECT_FALSE(abs.SetAbsDataSource(STDNAME_NULL));
  EXPECT_TRUE(abs.SetAbsDataSource(object));
  ASSERT_TRUE(abs.GetRawDataSourceName(name));
  // The object was given a UUID above, but the name handed back has none: an absolute source keeps
  // the path string.
  EXPECT_FALSE(name.HasUuid());
  EXPECT_EQ(name.GetFullString(), CString(u"/Root/Obj"));
  EXPECT_TRUE(abs.SetRelString(u"../x"));
  CString rel;
  EXPECT_TRUE(abs.GetRelString(rel));
  EXPECT_EQ(rel, CString(u"../x"));

  abs.SetMappedDataSource(CRodizName(u"/mapped", 1));
  abs.SetMappedLogicalName(CRodizName(u"/logical", 1));
  // Clearing removes the mapped source alone and the mapped logical name survives; choosing a
  // logical source below removes that name as well.
  abs.ClearMappedDataSource();
  EXPECT_FALSE(abs.GetMappedDataSourceName(name));
  EXPECT_TRUE(abs.GetMappedLogicalName(name));
  abs.SetLogDataSource(NAME_LOGICAL_CURRENT_GAUGE);
  EXPECT_FALSE(abs.GetMappedLogicalName(name));

  // A relative source needs its relative string, so the constructor that takes only an object and
  // a kind throws for this kind.
  EXPECT_THROW(CDataSource(object, CDataSource::RelativeKind()), CUserException);
  CDataSource relative(object, CString(u"child"));
  CAttribValueDataSource value = relative;
  CDataSource back(value);
  EXPECT_TRUE(back.GetRelString(rel));
  EXPECT_EQ(rel, CString(u"child"));

  // This context comes from a source whose type is still null, and assigning it must throw.
  CRodizContext bad = static_cast<CRodizContext>(fresh);
  EXPECT_THROW(back = bad, CUserException);
  EXPECT_TRUE(back.GetRelString(rel));  // unchanged
}

TEST(Grouping, ChoicesSelectionAndImage) {
  CGroupingAttribute g;
  EXPECT_FALSE(g.HasChoiceControl());
  EXPECT_EQ(g.CountGroupChoices(), 0);
  EXPECT_EQ(g.VisualisationStyle(), 1);
  EXPECT_EQ(g.SelectedGroupChoiceNum(), 0);
  EXPECT_TRUE(g.SelectedGroupChoice().IsEmpty());

  const CRodizAttribName control(CString(u"mode"), 1, STDATTRIB_LONG);
  g.SetChoiceControl(control);
  for (LONG v : {10, 20, 30}) {
    CRodizContext group;
    group[CRodizAttribName(CString(u"v"), 1, STDATTRIB_LONG)].Set(v, TRUE);
    g.AddGroupChoices(v, group);
  }
  EXPECT_EQ(g.CountGroupChoices(), 3);
  // Adding choices does not move the selection, which is a zero-based index and stays at 0.
  EXPECT_EQ(g.SelectedGroupChoiceNum(), 0);
  g.SetSelectedGroupChoiceNum(2);
  // Selecting a choice also sets the control: index 2 is the third value added, 30, and the
  // selected group holds the same number.
  EXPECT_EQ(static_cast<LONG>(g.ChoiceControl()), 30);
  EXPECT_EQ(static_cast<LONG>(g.SelectedGroupChoice().Get(CRodizAttribName(CString(u"v"), 1, STDATTRIB_LONG))), 30);
  g.SetVisualisationStyle(0);
  EXPECT_EQ(g.VisualisationStyle(), 0);

  CAttribValueGrouping value;
  value.Set(g, 0);
  // The value is stored through a base-class pointer, and the load below creates the object
  // itself; its type is checked before the downcast.
  auto bytes = StoreImage([&](CArchive& ar) { ar << static_cast<const CAttribValue*>(&value); });
  CAttribValue* p = nullptr;
  LoadImage(bytes, [&](CArchive& ar) { ar >> p; });
  // The load allocates the object, so ownership is taken at once and it is freed even if the
  // assertion below ends the test.
  std::unique_ptr<CAttribValue> owned(p);
  ASSERT_EQ(p->GetAttribType(), CAttribValue::ATTRIB_GROUPING);
  const CGroupingAttribute& back = static_cast<CAttribValueGrouping*>(p)->GroupData();
  EXPECT_EQ(back.CountGroupChoices(), 3);
  EXPECT_EQ(back.SelectedGroupChoiceNum(), 2);
  // Instances count from 1 while choices count from 0, so choice 1 has instance 2.
  EXPECT_EQ(back.GetGroupChoice(1).GetInstance(), 2);
  CString s;
  p->Get(s);
  EXPECT_EQ(s, CString(u"30"));
}

TEST(Multiplot, ContextAndImage) {
  CMultiplotCellAllocations table;
  CRodizContext c;
  table.GetAllocations(c);
  EXPECT_EQ(c.GetContextCount(), 12);
  const CRodizAttribName firstFree(CUuid(CString(u"6AAE088C-41D0-4F99-9E38-73A4CCAB28C2")), STDATTRIB_LONG,
                                   NAME_CResultManager);
  // The first free cell is reported counting from 1: an empty table gives 1, and once every cell
  // but index 3 is filled it gives 4.
  EXPECT_EQ(static_cast<LONG>(c.Get(firstFree)), 1);
  for (int i = 0; i < 12; ++i)
    if (i != 3) table.SetAllocation(i, CRodizObjectName(u"/layout", 1), CRodizObjectName(u"/anchor", 1));
  CRodizContext c2;
  table.GetAllocations(c2);
  EXPECT_EQ(static_cast<LONG>(c2.Get(firstFree)), 4);
  CMultiplotCellAllocations back;
  back.SetAllocations(c2);
  EXPECT_EQ(back.GetLayoutForCell(0).GetFullString(), CString(u"/layout"));
  EXPECT_TRUE(back.GetLayoutForCell(3) == STDNAME_NULL);
  // Valid cells are 0 to 11; an index just past either end gives the null name instead of failing.
  EXPECT_TRUE(back.GetLayoutForCell(12) == STDNAME_NULL);
  EXPECT_TRUE(back.GetAnchorForCell(-1) == STDNAME_NULL);

  auto bytes = StoreImage([&](CArchive& ar) { ar << table; });
  CMultiplotCellAllocations read;
  LoadImage(bytes, [&](CArchive& ar) { ar >> read; });
  EXPECT_EQ(read.GetAnchorForCell(11).GetFullString(), CString(u"/anchor"));
  // Loading four zero bytes replaces what the table held: cell 0 had a layout before and has the
  // null name afterwards.
  auto none = Bytes({0, 0, 0, 0});
  LoadImage(none, [&](CArchive& ar) { ar >> read; });
  EXPECT_TRUE(read.GetLayoutForCell(0) == STDNAME_NULL);
  // Read as a little-endian 32-bit number these bytes are 2147483647, and the load must end in an
  // archive exception.
  auto huge = Bytes({0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_THROW(LoadImage(huge, [&](CArchive& ar) { ar >> read; }), CArchiveException);
}
