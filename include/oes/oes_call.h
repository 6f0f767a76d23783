// What every seal-library export shares, whatever its generation.
//
// Exports use the platform's standard calling convention for such
// libraries: __stdcall on 32-bit Windows (the callee removes its
// arguments), the C convention elsewhere.  Every export answers a 32-bit
// code, 0 for success.  Byte strings travel as a pointer and a 32-bit
// length and are never NUL-terminated; outputs travel as a buffer and a
// pointer to its 32-bit length and follow the two-call protocol: the first
// call passes null buffers and zeroed lengths and learns the lengths, the
// second passes buffers of those lengths (plus one zero byte unless an
// export says otherwise) and the same length pointers.  Lists come back as
// zero-separated entries.
//
// These headers declare function-pointer types only: libraries are
// resolved by name at run time, and implementations (the bundled
// provider, the test fixtures) use the types to check their definitions.

#ifndef KXOES_INCLUDE_OES_OES_CALL_H_
#define KXOES_INCLUDE_OES_OES_CALL_H_

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define OES_CALL __stdcall
#else
#define OES_CALL
#endif

extern "C" {
// Provider name, company, version text and extension text: the one export
// that every generation shares (OESV4 libraries name it
// "OESV4_GetProviderInfo", the others "OES_GetProviderInfo").
typedef int32_t(OES_CALL* PFN_OES_GetProviderInfo)(unsigned char* name, int32_t* name_len,
                                                   unsigned char* company,
                                                   int32_t* company_len,
                                                   unsigned char* version,
                                                   int32_t* version_len,
                                                   unsigned char* extend, int32_t* extend_len);
}

#endif  // KXOES_INCLUDE_OES_OES_CALL_H_
