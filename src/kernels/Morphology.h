// Grey-level morphology of profiles and surfaces: erosion, dilation, opening, closing and the two
// alternating sequences, with a flat rectangle or a ball (a disc on profiles) as the element, and
// the profile envelope that the envelope operator draws.
//
// Element sizes nX by nY are odd and at least 3 (nY = 1 for a profile). Windows are clipped at the
// edges of the grid: no extension. The single operations ignore any point mask (every stored height
// takes part) and return a new matrix of the source's size and header, Z range recomputed, owned by
// the caller; null for a null source, bad sizes or a cancel (the progress window is then reset).
#pragma once

#include <memory>

#include "KXMatrix16.h"

// Cells of a ball element outside its disc: they take no part in erosion and dilation.
constexpr LONG BALL_ELEMENT_OUTSIDE = 2147483647;

// The operation codes of MorphologicalFilterStudiable.
enum EMorphologyOperation {
  MORPHO_CLOSING = 0,
  MORPHO_OPENING = 1,
  MORPHO_DILATION = 2,
  MORPHO_EROSION = 3,
  MORPHO_CLOSING_OPENING = 4,
  MORPHO_OPENING_CLOSING = 5,
};

// The largest of 1, 2 or 5 times a power of ten not above x; 0 for x <= 0 or not finite.
double FloorTo125Series(double x);

// Points of an element of the size (in mm) along an axis of the step (in mm): the rounded ratio,
// made odd. 0 when the ratio is not a usable count (a step or size not positive, too many points).
int MorphologyElementPoints(double dSizeMm, double dStepMm);

// The ball of the diameter (mm) in samples of the studiable: nX * nY values row after row, the
// depth of the ball's lower surface below its centre counted in Z steps (the centre about -D/2 over
// the Z step), BALL_ELEMENT_OUTSIDE outside the disc. nX and nY receive the sizes. Whatever pElement
// held is freed first. 1, or 0 for a null studiable, a diameter or step that gives no element.
int BuildBallElement(const CKXMatrix16* pStudiable, std::unique_ptr<LONG[]>& pElement, double dDiameterMm,
                     int* pnX = nullptr, int* pnY = nullptr);

// The disk element of the morphological envelopes: as BuildBallElement, the disk's width along X
// being the size (mm); nPoints receives its number of points along X.
int BuildDiskStructuringElement(const CKXMatrix16* pStudiable, double dSizeMm, std::unique_ptr<LONG[]>& pElement,
                                int& nPoints);

// With bLabel the level shows the operation's name.
std::unique_ptr<CKXMatrix16> BallErosion(const CKXMatrix16* pStudiable, const LONG* pElement, int nX, int nY,
                                         BOOL bLabel);
std::unique_ptr<CKXMatrix16> BallDilation(const CKXMatrix16* pStudiable, const LONG* pElement, int nX, int nY,
                                          BOOL bLabel);
std::unique_ptr<CKXMatrix16> BallOpening(const CKXMatrix16* pStudiable, const LONG* pElement, int nX, int nY,
                                         BOOL bLabel);
std::unique_ptr<CKXMatrix16> BallClosing(const CKXMatrix16* pStudiable, const LONG* pElement, int nX, int nY,
                                         BOOL bLabel);
std::unique_ptr<CKXMatrix16> FlatErosion(const CKXMatrix16* pStudiable, int nX, int nY, BOOL bLabel);
std::unique_ptr<CKXMatrix16> FlatDilation(const CKXMatrix16* pStudiable, int nX, int nY, BOOL bLabel);
std::unique_ptr<CKXMatrix16> FlatOpening(const CKXMatrix16* pStudiable, int nX, int nY, BOOL bLabel);
std::unique_ptr<CKXMatrix16> FlatClosing(const CKXMatrix16* pStudiable, int nX, int nY, BOOL bLabel);

// The morphological-filtering operator's kernel: the filtered studiable and/or the residue (input
// minus filtered), each given its own copy of pMask when one is passed. nOperation is an
// EMorphologyOperation, nElement 0 flat or 1 ball, dSizeMm the element's width (the ball's
// diameter); the element's sizes in points go to nX and nY. The ball's dilation and erosion alone
// are moved by half the diameter so that they lie on the input's level. What the outputs held is
// freed first. 1, or 0 (outputs empty) for a null studiable, nothing wanted, bad sizes or a cancel.
int MorphologicalFilterStudiable(const CKXMatrix16* pStudiable, const CMask* pMask,
                                 std::unique_ptr<CKXMatrix16>& pFiltered, BOOL bWantFiltered,
                                 std::unique_ptr<CKXMatrix16>& pResidue, BOOL bWantResidue, int nOperation,
                                 int nElement, int& nX, int& nY, double dSizeMm);

// The opening of a profile by a flat segment (bFlat) or a disc of the size (mm): its lower
// envelope. Null for bad sizes, a cancel, exhausted memory, or a surface.
std::unique_ptr<CKXMatrix16> ProfileEnvelopeOpening(BOOL bFlat, double dSizeMm, const CKXMatrix16* pProfile);
