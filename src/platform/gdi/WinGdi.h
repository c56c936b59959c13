// Win32 drawing types, constants and the handle-based drawing calls over our own object table.
// No Qt here: the whole system includes this header.
#pragma once

#include "LogStructs.h"  // LOGPEN and LOGFONTW, shared with GUI-free code
#include "WinTypes.h"

// Each handle kind points to a struct of its own that is only declared, so the compiler rejects a
// pen handle where a brush handle is wanted.
typedef struct HDC__* HDC;
typedef HANDLE HGDIOBJ;  // any drawing-object handle converts to it, as in Win32
typedef struct HPEN__* HPEN;
typedef struct HBRUSH__* HBRUSH;
typedef struct HFONT__* HFONT;
typedef struct HBITMAP__* HBITMAP;
typedef struct HRGN__* HRGN;
typedef struct HPALETTE__* HPALETTE;
typedef struct HENHMETAFILE__* HENHMETAFILE;
typedef struct HICON__* HICON;
// Cursors and icons are the same type, so a value of one passes for the other without a cast;
// ICONINFO::fIcon tells them apart.
typedef HICON HCURSOR;

// ---- structures ----------------------------------------------------------------------------------
struct RGBQUAD {
  // Blue comes first in memory, the reverse of a COLORREF, whose low byte is red. RGB(1, 2, 3) is
  // 0x00030201, while the same colour here is the bytes 3, 2, 1, 0, so the two can't be copied
  // over each other.
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
typedef RGBQUAD* LPRGBQUAD;

// Three single bytes need no padding, so an array of these matches the pixels of a 24-bit row; the
// padding at the end of the row is extra.
struct RGBTRIPLE {
  BYTE rgbtBlue;
  BYTE rgbtGreen;
  BYTE rgbtRed;
};

struct BITMAPFILEHEADER {
  WORD bfType;
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;
};

// The older, shorter header. The size in its first field tells it from BITMAPINFOHEADER, and its
// unsigned 16-bit height can't express a top-down bitmap.
struct BITMAPCOREHEADER {
  DWORD bcSize;
  WORD bcWidth;
  WORD bcHeight;
  WORD bcPlanes;
  WORD bcBitCount;
};

// Describes the pixels that follow it. Rows are padded to four bytes: three 24-bit pixels take 9
// bytes and fill 12. biSize has to be set to sizeof(BITMAPINFOHEADER), since readers use it to
// recognise the header.
struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // Positive for rows stored bottom to top, negative for top to bottom; take the absolute value
  // before using it as a count of rows.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  // Zero stands for the full table of the depth, so an 8-bit bitmap with 0 here has 256 entries.
  DWORD biClrUsed;
  DWORD biClrImportant;
};
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

// The colour table runs on past the one declared entry, so sizeof is too small for most indexed
// bitmaps. With 256 colours the block needs 40 + 256 * 4 = 1064 bytes.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  // Bytes from one row to the next, padding included; step through rows by this and not by width
  // times pixel size.
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
typedef BITMAP* LPBITMAP;

// The BITMAP comes first, so the head of this structure reads as a plain BITMAP.
struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  // Red, green and blue masks, in that order. A 16-bit pixel with five bits a channel has 0x7C00,
  // 0x03E0 and 0x001F.
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};


struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  // What this holds depends on lbStyle: an HS_ value for a hatched brush, a bitmap handle for a
  // pattern brush. It is pointer-sized so that a handle fits.
  ULONG_PTR lbHatch;
};
typedef LOGBRUSH* LPLOGBRUSH;

struct EXTLOGPEN {
  DWORD elpPenStyle;
  DWORD elpWidth;
  UINT elpBrushStyle;
  COLORREF elpColor;
  ULONG_PTR elpHatch;
  DWORD elpNumEntries;
  // The first of elpNumEntries dash and gap lengths; the rest lie behind the structure, so it has
  // to be allocated with room for them.
  DWORD elpStyleEntry[1];
};

// The wide form is the one meaning of the plain name, whatever the UNICODE setting; the aliases
// for text metrics, DEVMODE and DOCINFO below work the same way.
typedef LOGFONTW LOGFONT;
typedef LOGFONT* LPLOGFONT;
typedef const LOGFONT* LPCLOGFONT;

// tmHeight is ascent plus descent and already contains the internal leading. Height less internal
// leading gives the em size, which is what a negative font height asks for.
struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  // Extra space suggested between lines; it is not part of tmHeight, so line spacing has to add
  // it.
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
typedef TEXTMETRICW TEXTMETRIC;
typedef TEXTMETRIC* LPTEXTMETRIC;

// A character's widths: the space before its glyph (A), the glyph (B) and the space after it (C).
struct ABCFLOAT {
  // A and C go negative where a glyph overhangs its neighbours, so a single one of the three is no
  // measure of the step to the next character; their sum is.
  FLOAT abcfA;
  FLOAT abcfB;
  FLOAT abcfC;
};
typedef ABCFLOAT* LPABCFLOAT;

// Red comes first here but blue in RGBQUAD, so turning a palette into a colour table means
// swapping fields one entry at a time.
struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
typedef PALETTEENTRY* LPPALETTEENTRY;

struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  // Declared with one entry but followed by palNumEntries of them: a 256-colour palette needs 4 +
  // 256 * 4 = 1028 bytes.
  PALETTEENTRY palPalEntry[1];
};
typedef LOGPALETTE* LPLOGPALETTE;

// Extra layout settings for drawn text. The caller fills in cbSize and the margins; uiLengthDrawn
// travels the other way and reports how many characters were handled.
struct DRAWTEXTPARAMS {
  UINT cbSize;
  int iTabLength;
  int iLeftMargin;
  int iRightMargin;
  UINT uiLengthDrawn;
};

#define CCHDEVICENAME 32
#define CCHFORMNAME 32
// Printer settings of which just a part may be meant. A member counts when its DM_ bit is set in
// dmFields, so writing dmCopies without DM_COPIES leaves the number of copies unspecified.
struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  // Count of driver bytes that follow the structure; a copy of sizeof(DEVMODE) alone loses them.
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;  // tenths of a millimetre
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
};
typedef DEVMODEW DEVMODE;
typedef DEVMODE* LPDEVMODE;

struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
};
typedef DOCINFOW DOCINFO;

// Leads an enhanced metafile. The two rectangles use different units: rclBounds is in device units
// and rclFrame in hundredths of a millimetre, so a frame 210 mm wide spans 21000.
struct ENHMETAHEADER {
  DWORD iType;
  DWORD nSize;
  RECT rclBounds;
  RECT rclFrame;
  DWORD dSignature;
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  // Byte offset of the description from the start of this header, while nDescription counts
  // characters.
  DWORD offDescription;
  DWORD nPalEntries;
  SIZE szlDevice;
  SIZE szlMillimeters;
};

// Input to CreateIconIndirect and output of GetIconInfo. The hotspot matters when fIcon is FALSE,
// that is, for a cursor.
struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};

// ---- constants -------------------------------------------------------------------------------------
#define CLR_INVALID 0xFFFFFFFF
#define GDI_ERROR 0xFFFFFFFFL
// All bits set, and so distinct from the null handle that also reports failure. The cast through
// LONG_PTR widens -1 to the full pointer size.
#define HGDI_ERROR (reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1)))
// Names an entry of a bitmap's colour table in place of a colour. The WORD cast keeps n out of the
// marker in the upper half: DIBINDEX(253) is 0x10FF00FD.
#define DIBINDEX(n) ((COLORREF)(0x10FF0000 | (DWORD)(WORD)(n)))

// object types (GetObjectType)
#define OBJ_PEN 1
// The types start at 1, which leaves 0 free as GetObjectType's answer for a bad handle.
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

// stock objects
#define WHITE_BRUSH 0
// Indexes for GetStockObject, with 9 left out. Stock objects belong to the system and DeleteObject
// refuses them, so code may select one without having to clean it up.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

// pen styles
#define PS_SOLID 0
// The plain styles are consecutive numbers and not bits: PS_DASHDOT is 3, the same as PS_DASH |
// PS_DOT, so compare them for equality.
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// An extended style packs four fields in one DWORD: line style, end cap, join and type.
// PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_FLAT | PS_DASH is 0x00012201. Some values are 0, such
// as PS_ENDCAP_ROUND, so mask the field and compare instead of testing a bit.
#define PS_STYLE_MASK 0x0000000F
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// brush styles and hatches
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// binary raster operations
#define R2_BLACK 1
// Each code less one is a truth table, with bit 2 * pen + destination holding the result.
// R2_XORPEN is 7, and 6 is binary 0110: set where exactly one of the two is set. R2_COPYPEN is 13,
// and 12 is 1100: the pen's value.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// ternary raster operations
#define SRCCOPY 0x00CC0020
// The third byte is a truth table indexed by 4 * pattern + 2 * source + destination. SRCCOPY has
// 0xCC, binary 11001100, set just where the source bit is 1; SRCINVERT has 0x66, source XOR
// destination. The low word goes with that byte, so don't build codes from the table alone.
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define SRCERASE 0x00440328
#define NOTSRCCOPY 0x00330008
#define NOTSRCERASE 0x001100A6
#define MERGECOPY 0x00C000CA
#define MERGEPAINT 0x00BB0226
#define PATCOPY 0x00F00021
#define PATPAINT 0x00FB0A09
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062

// ExtFloodFill: fill up to a border of the colour, or the area of the colour.
#define FLOODFILLBORDER 0
#define FLOODFILLSURFACE 1
// Packs two raster operations for a masked blit: fore keeps its place and back's table byte moves
// to the top. MAKEROP4(SRCCOPY, PATCOPY) gives 0xF0CC0020.
#define MAKEROP4(fore, back) (DWORD)((((back) << 8) & 0xFF000000) | (fore))

// mapping modes
#define MM_TEXT 1
// In the metric, English and twips modes y grows upwards, against MM_TEXT, so drawing below the
// origin takes negative y.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// Both of these scale by the window and viewport extents. The isotropic mode also shrinks one
// viewport extent until a unit is equally long on both axes.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// background modes, fill modes, stretch modes
#define TRANSPARENT 1
#define OPAQUE 2
// These groups reuse the numbers 1 and 2, so passing WINDING where a background mode is wanted
// compiles without complaint.
#define ALTERNATE 1
#define WINDING 2
// This mode combines merged pixels with AND, which keeps black lines on white when shrinking;
// COLORONCOLOR drops the surplus rows and columns, and HALFTONE averages them.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// text alignment
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the bit of TA_RIGHT, as TA_BASELINE contains that of TA_BOTTOM. Mask first and compare:
// (align & TA_CENTER) == TA_CENTER for centred, == TA_RIGHT for right.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256
// For vertical text the same bits change axis, hence names such as VTA_LEFT for TA_BOTTOM.
#define VTA_BASELINE TA_BASELINE
#define VTA_LEFT TA_BOTTOM
#define VTA_RIGHT TA_TOP
#define VTA_CENTER TA_CENTER
#define VTA_BOTTOM TA_RIGHT
#define VTA_TOP TA_LEFT

// ExtTextOut options
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// DrawText formats
#define DT_TOP 0x00000000
// The zero flags are the defaults and can't be tested for; top or left holds when no other flag of
// that axis is set.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Takes effect together with DT_SINGLELINE; without it the text stays at the top.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
// With this flag Win32 reads bits 8 to 15 of the format as the tab width. A width of 4 is 0x400,
// the bit of DT_CALCRECT, so flags in that byte can't be combined with it.
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures without drawing and writes the result back into the caller's rectangle, so pass a copy
// if the original is still needed.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_HIDEPREFIX 0x00100000

// font weights, char sets, qualities, pitch and family
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_LH_ANGLES (1 << 4)
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
// The family sits in the high four bits and the pitch in the low two, so they combine with OR:
// FF_SWISS | VARIABLE_PITCH is 0x22.
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)

// region combination and complexity
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
// The region calls return these as results: 0 is failure, while NULLREGION is success with an
// empty region. Being a macro, ERROR also replaces that word in code that comes after this header.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3

// bitmaps
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define BI_JPEG 4L
#define BI_PNG 5L
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit palette indices instead of RGBQUADs, so 256 entries take 512
// bytes and not 1024.
#define DIB_PAL_COLORS 1
#define CBM_INIT 0x04L

// palettes
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// device capabilities
#define DRIVERVERSION 0
#define TECHNOLOGY 2
// Sizes are in millimetres and resolutions (HORZRES, VERTRES) in pixels, so mixing the two
// families gives wrong scales without an error.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
// Pixels per logical inch, used to turn points into a font height: 12 points at 96 is 12 * 96 / 72
// = 16 pixels.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define DT_PLOTTER 0
// Answers to TECHNOLOGY, unrelated to the DrawText flags with the same prefix; DT_RASDISPLAY and
// DT_CENTER are both 1.
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_METAFILE 5
#define RC_BITBLT 1
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

// DrawEdge
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
// An edge is one outer and one inner line. Equal directions give a raised or sunken look; opposite
// ones give a groove or a ridge.
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)
#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
// Shrinks the rectangle to what is left inside the edge, which is why DrawEdge takes a writable
// one.
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000

// DrawState
#define DST_COMPLEX 0x0000
#define DST_TEXT 0x0001
#define DST_PREFIXTEXT 0x0002
#define DST_ICON 0x0003
#define DST_BITMAP 0x0004
#define DSS_NORMAL 0x0000
#define DSS_UNION 0x0010
// States are ORed onto a DST_ kind, which stays within the low four bits: DST_BITMAP |
// DSS_DISABLED is 0x0024.
#define DSS_DISABLED 0x0020
#define DSS_MONO 0x0080

// arcs and paths
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
// Equal to PT_LINETO | PT_BEZIERTO, so clear PT_CLOSEFIGURE from a point's type and compare the
// rest; testing single bits would take a move for a line.
#define PT_MOVETO 0x06

// system colours (fixed values, no theme)
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
// From here on the names are aliases of earlier indexes, so a switch can't have a case for both an
// alias and its original.
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

// printing (DEVMODE)
#define DM_ORIENTATION 0x00000001L
// Bits for dmFields, each vouching for one DEVMODE member; the DMORIENT_, DMPAPER_ and DMCOLOR_
// values below go into the members themselves.
#define DM_PAPERSIZE 0x00000002L
#define DM_PAPERLENGTH 0x00000004L
#define DM_PAPERWIDTH 0x00000008L
#define DM_COPIES 0x00000100L
#define DM_PRINTQUALITY 0x00000400L
#define DM_COLOR 0x00000800L
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_LEGAL 5
#define DMPAPER_A3 8
#define DMPAPER_A4 9
#define DMPAPER_A5 11
#define DMPAPER_B4 12
#define DMPAPER_B5 13
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define SP_ERROR (-1)

// ---- calls on handles -------------------------------------------------------------------------------
// Objects live in one locked table: a handle that was deleted fails (0 / FALSE), never crashes.
HGDIOBJ GetStockObject(int i);
// Returns FALSE for a handle already deleted and for a stock object, so a repeated delete is
// reported and does no harm.
BOOL DeleteObject(HGDIOBJ ho);
// Nothing in the call names a type, so c has to be the size in bytes of the structure at pv.
int GetObject(HANDLE h, int c, LPVOID pv);
DWORD GetObjectType(HGDIOBJ h);
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* plpen);
// cStyle and pstyle give the dash and gap lengths for PS_USERSTYLE.
HPEN ExtCreatePen(DWORD iPenStyle, DWORD cWidth, const LOGBRUSH* plbrush, DWORD cStyle, const DWORD* pstyle);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int iHatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP hbm);
HBRUSH CreateBrushIndirect(const LOGBRUSH* plbrush);
HBRUSH GetSysColorBrush(int nIndex);
HFONT CreateFontIndirect(const LOGFONT* lplf);
// The installed font families, one call each (face name, DEFAULT_CHARSET); a face name in the
// LOGFONT limits it to that family. Returns the last value of the callback, 0 when it stopped it.
typedef int (*FONTENUMPROC)(const LOGFONT* lplf, const TEXTMETRIC* lptm, DWORD dwType, LPARAM lParam);
#define TRUETYPE_FONTTYPE 0x0004
int EnumFontFamiliesEx(HDC hdc, LPLOGFONT lpLogfont, FONTENUMPROC lpProc, LPARAM lParam, DWORD dwFlags);
// A negative cHeight asks for the em size and a positive one for the whole cell: with -20,
// tmHeight less tmInternalLeading comes out as 20.
HFONT CreateFont(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                 DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                 DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// ppvBits receives the address of the bitmap's own pixels, so writing there changes the bitmap
// directly. The memory belongs to the bitmap and goes when it is deleted.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset);
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                       const BITMAPINFO* pbmi, UINT iUsage);
UINT GetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, RGBQUAD* prgbq);
UINT SetDIBColorTable(HDC hdc, UINT iStart, UINT cEntries, const RGBQUAD* prgbq);
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi, UINT usage);
int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits, const BITMAPINFO* lpbmi,
              UINT ColorUse);
HPALETTE CreatePalette(const LOGPALETTE* plpal);
HPALETTE CreateHalftonePalette(HDC hdc);
UINT GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
UINT SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries);
UINT GetNearestPaletteIndex(HPALETTE h, COLORREF color);
HRGN CreateRectRgn(int x1, int y1, int x2, int y2);
HRGN CreateRectRgnIndirect(const RECT* lprect);
HRGN CreateEllipticRgn(int x1, int y1, int x2, int y2);
HRGN CreateEllipticRgnIndirect(const RECT* lprect);
HRGN CreateRoundRectRgn(int x1, int y1, int x2, int y2, int w, int h);
HRGN CreatePolygonRgn(const POINT* pptl, int cPoint, int iMode);
// The points of all polygons lie end to end in pptl and pc holds the count for each: counts of 4
// and 3 read seven points.
HRGN CreatePolyPolygonRgn(const POINT* pptl, const INT* pc, int cPoly, int iMode);
// hrgnDst has to be an existing region, whose contents are replaced; the result is one of the
// complexity codes above.
int CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
BOOL EqualRgn(HRGN hrgn1, HRGN hrgn2);
int GetRgnBox(HRGN hrgn, LPRECT lprc);
int OffsetRgn(HRGN hrgn, int x, int y);
BOOL PtInRegion(HRGN hrgn, int x, int y);
BOOL RectInRegion(HRGN hrgn, const RECT* lprect);
BOOL SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);

DWORD GetSysColor(int nIndex);

// device contexts by handle (the CDC behind a handle; see DC.h)
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HDC GetDC(HWND hWnd);  // a null window gives a screen-compatible memory context
int ReleaseDC(HWND hWnd, HDC hDC);
// Returns the object that was selected before, which callers keep to put back before deleting
// their own; a deleted handle gives null.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
int GetDeviceCaps(HDC hdc, int index);
int SaveDC(HDC hdc);
// Takes a number from SaveDC, or -1 for the latest saved state; FALSE when no such state is left.
BOOL RestoreDC(HDC hdc, int nSavedDC);
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop);
int SetStretchBltMode(HDC hdc, int mode);
int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT StartScan,
                      UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi, UINT ColorUse);
BOOL TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc, int xoriginSrc,
                    int yoriginSrc, int wSrc, int hSrc, UINT crTransparent);
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
int FrameRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
BOOL InvertRect(HDC hDC, const RECT* lprc);
// Drawn by XOR, so a second call with the same rectangle removes the first.
BOOL DrawFocusRect(HDC hDC, const RECT* lprc);
BOOL DrawEdge(HDC hdc, LPRECT qrc, UINT edge, UINT grfFlags);
// cchText may be -1 for text that ends in a null character. The return value is the height of the
// text.
int DrawText(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);
BOOL GdiFlush();

// icons and cursors: a colour bitmap drawn through a monochrome mask (1 keeps the background)
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008
HICON CreateIconIndirect(ICONINFO* piconinfo);
BOOL DestroyIcon(HICON hIcon);
BOOL DestroyCursor(HCURSOR hCursor);
BOOL GetIconInfo(HICON hIcon, ICONINFO* piconinfo);
// The copy is a handle of its own that outlives the original and needs its own DestroyIcon.
HICON CopyIcon(HICON hIcon);
BOOL DrawIcon(HDC hDC, int X, int Y, HICON hIcon);
BOOL DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT istepIfAniCur,
                HBRUSH hbrFlickerFreeDraw, UINT diFlags);

// Icons and bitmaps from the program's resources (the current resource tables; hInst is accepted for
// the callers' sake). An icon resource is an icon file: the image nearest the asked size is taken (the
// first image with size 0 and no LR_DEFAULTSIZE), PNG images included. Malformed data gives null.
// LR_SHARED icons and cursors are one handle per resource, size and flags for the process, which
// DestroyIcon leaves alone; bitmaps are never shared.
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADTRANSPARENT 0x0020
#define LR_DEFAULTSIZE 0x0040
#define LR_LOADMAP3DCOLORS 0x1000
#define LR_SHARED 0x8000
HANDLE LoadImage(HINSTANCE hInst, LPCTSTR name, UINT type, int cx, int cy, UINT fuLoad);
// With no instance, the system's icons (IDI_*) come first: shared handles, drawn by the window layer at
// the system icon size; null when no window layer draws them. Other ids are the program's resources,
// loaded shared at the system icon size.
HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName);
// These names are integers carried in a string pointer, so they must not be read as text.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK
// An icon from icon-file bytes (nSize checked throughout); cx/cy 0: the first image.
HICON QGdiIconFromIcoBytes(const BYTE* pData, size_t nSize, int cx, int cy, UINT fuLoad);
