// A stand-in of the outside twist library for the tests: its results echo what it was given, so the
// tests see that the frequencies and the external values crossed the interface. Built without its
// function too (Q_WITHOUT_DRALLPAR), for a library that loads but cannot serve.
struct TFrequency {
  double dAmplitude, dFx, dFy;
};

#ifndef Q_WITHOUT_DRALLPAR
extern "C" __attribute__((visibility("default"))) void drallpar(TFrequency* f, double dDiameter, double dRpk,
                                                                double dRvk, double* r1, double* r2, double* r3,
                                                                double* r4, double* r5, short* pDegrees,
                                                                short* pMinutes) {
  double sum = 0;
  for (int k = 0; k < 5; ++k) sum += f[k].dAmplitude;
  *r1 = sum;
  *r2 = dDiameter;
  *r3 = dRpk;
  *r4 = dRvk;
  *r5 = f[0].dFx * f[0].dFx + f[0].dFy * f[0].dFy;
  *pDegrees = 12;
  *pMinutes = 30;
}
#else
extern "C" __attribute__((visibility("default"))) int drall_version() { return 1; }
#endif
