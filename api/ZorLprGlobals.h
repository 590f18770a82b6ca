// Process-wide state of the API, shared by every CZorLpr of the process.
#ifndef API_ZORLPRGLOBALS_H
#define API_ZORLPRGLOBALS_H

extern int g_latestWidthRoi;        // clamped width of the last region RunLPR accepted
extern int g_latestHeightRoi;       // clamped height of that region
extern int g_latestWidthPlate;      // width of the last plate GetResult wrote; reset by GetEngineMessage
extern int g_isPrintCount;          // "UseDebugMsg" of section "DebugMode": add vote counts to texts
extern bool g_isEnableDayNightMode; // stored by SetModeDayNight; read by nothing
extern int g_nModeDayNight;         // stored by SetModeDayNight when enabled; read by nothing

#endif
