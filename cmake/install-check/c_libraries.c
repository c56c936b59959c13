/* The C libraries as a C program uses them, from their installed headers only: a surface file written
   and read back with a client text that fills its 128 bytes, a probe-point file, and the gauge library
   putting a text frame on a pseudo-terminal. Each step prints what failed; the result is the count. */
#define _XOPEN_SOURCE 600
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "Brovella.h"
#include "KXCVelk.h"
#include "VelkAPI.h"

#define CHECK(c)                                         \
  do {                                                   \
    if (!(c)) {                                          \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                        \
    }                                                    \
  } while (0)

static int SurfaceFiles(const char* folder) {
  int failures = 0;
  char path[4096];
  TVelkObjectInfos o, r;
  int32_t points[6] = {0, 1, 2, 3, 4, 5}, back[6] = {0};
  int32_t type = 2;
  uint16_t count = 1;
  HVELKFILE h = 0;
  size_t i;
  snprintf(path, sizeof path, "%s/client.vlk", folder);
  memset(&o, 0, sizeof o);
  o.nStructSize = VELK_INFOS_430;
  o.nObjectType = 2;
  strcpy(o.strObjectName, "sample");
  o.nXCount = 3;
  o.nYCount = 2;
  o.nZMax = 5;
  o.fXStep = 0.5f;
  o.fYStep = 0.5f;
  o.fZStep = 0.001f;
  o.nXUnitCode = o.nYUnitCode = o.nZUnitCode = 2;
  for (i = 0; i < sizeof o.ClientInfo; ++i) o.ClientInfo[i] = (char)('!' + i % 90);
  CHECK(kxOpenStudiable(path, 2, &type, &count, &h) == VELK_OK);
  CHECK(kxWriteObjectInfos(h, 1, &o) == VELK_OK);
  CHECK(kxWriteObjectPoints(h, 1, points) == VELK_OK);
  CHECK(kxCloseStudiable(h) == VELK_OK);
  CHECK(kxGetFileFormat(path) == 1);
  CHECK(kxOpenStudiable(path, 1, &type, &count, &h) == VELK_OK);
  memset(&r, 0, sizeof r);
  r.nStructSize = VELK_INFOS_430;
  CHECK(kxReadObjectInfos(h, 1, &r) == VELK_OK);
  CHECK(memcmp(r.ClientInfo, o.ClientInfo, sizeof o.ClientInfo) == 0);
  CHECK(kxReadObjectPoints(h, 1, back) == VELK_OK);
  CHECK(memcmp(back, points, sizeof points) == 0);
  CHECK(kxCloseStudiable(h) == VELK_OK);

  snprintf(path, sizeof path, "%s/probe.vlk", folder);
  {
    const int16_t probe[4] = {1, -2, 3, -4};
    CHECK(InitEnteteVelkForWrite(1, 4, 1, 0.5, 0.0, 2.0, -4, 3, path) == 1);
    CHECK(SavePoints(probe, "probe") == 1);
    CHECK(kxOpenStudiable(path, 1, &type, &count, &h) == VELK_OK && type == 1 && count == 1);
    CHECK(kxReadObjectPoints(h, 1, back) == VELK_OK && back[0] == 1 && back[3] == -4);
    CHECK(kxCloseStudiable(h) == VELK_OK);
  }
  return failures;
}

/* The gauge library on a pseudo-terminal as port 9: a text for the display goes out as its frame. */
static int GaugeLink(void) {
  int failures = 0;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  unsigned char seen[256];
  size_t n = 0;
  int tries;
  CHECK(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
  if (failures) return failures;
  setenv("QUORLANDS_COM9", ptsname(master), 1);
  CHECK(StartCom(1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0) == 1);
  CHECK(SendTextToLCD("INSTALLED") == 1);
  /* Read until the text is there (the library's reader runs on its own thread), a minute at most. */
  for (tries = 0; tries < 600 && n < sizeof seen; ++tries) {
    struct pollfd p;
    p.fd = master;
    p.events = POLLIN;
    p.revents = 0;
    if (poll(&p, 1, 100) == 1) {
      const ssize_t got = read(master, seen + n, sizeof seen - n);
      if (got > 0) n += (size_t)got;
    }
    if (n >= 9) {
      size_t i;
      for (i = 0; i + 9 <= n; ++i)
        if (memcmp(seen + i, "INSTALLED", 9) == 0) tries = 10000;
    }
  }
  CHECK(tries > 600);
  CHECK(FinishCom() == 1);
  close(master);
  return failures;
}

int RunCLibraries(const char* folder) { return SurfaceFiles(folder) + GaugeLink(); }
