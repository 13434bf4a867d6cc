#pragma once
// A board message as an extension reads and writes it, in C99 and C++ alike: a length-prefixed
// run of little-endian 32-bit words.
//
//   offset 0  u16 length (whole message in bytes, header included)
//          2  u8  format (0x47 'G': TIRM message; 0: other)
//          3  u8  format argument
//          4  u32 destination address word
//          8  u32 source address word (the host writes the receiving board into its bits 28..31)
//
// Address word: bits 28..31 board, 24..27 node (processor core), 16..21 firmware module,
// 0..15 sub-address. The host routes a message by the board bits of its destination word.
// The functions take raw bytes: no alignment is needed.
#include <stdint.h>

#define VEXO_MESSAGE_HEADER_SIZE 12u
#define VEXO_MODULE_DEBUGTEXT 0x10u /* a board's debug module: it answers a text with a text */
#define VEXO_NODE_HOST 0xBu         /* with board bits 0: the host PC */

static inline uint32_t VexoAddress(uint32_t board, uint32_t node, uint32_t module, uint32_t sub) {
    return ((board & 0xFu) << 28) | ((node & 0xFu) << 24) | ((module & 0x3Fu) << 16) | (sub & 0xFFFFu);
}
static inline uint32_t VexoAddressBoard(uint32_t word) {
    return word >> 28;
}
static inline uint32_t VexoAddressModule(uint32_t word) {
    return (word >> 16) & 0x3Fu;
}

static inline uint16_t VexoReadU16(const void* p) {
    const uint8_t* b = (const uint8_t*)p;
    return (uint16_t)(b[0] | (b[1] << 8));
}
static inline uint32_t VexoReadU32(const void* p) {
    const uint8_t* b = (const uint8_t*)p;
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
static inline void VexoWriteU16(void* p, uint16_t v) {
    uint8_t* b = (uint8_t*)p;
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
}
static inline void VexoWriteU32(void* p, uint32_t v) {
    uint8_t* b = (uint8_t*)p;
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)(v >> 16);
    b[3] = (uint8_t)(v >> 24);
}

// The header's fields; the caller guarantees VEXO_MESSAGE_HEADER_SIZE bytes.
static inline uint16_t VexoMessageLength(const uint8_t* m) {
    return VexoReadU16(m);
}
static inline uint8_t VexoMessageFormat(const uint8_t* m) {
    return m[2];
}
static inline uint32_t VexoMessageDestination(const uint8_t* m) {
    return VexoReadU32(m + 4);
}
static inline uint32_t VexoMessageSource(const uint8_t* m) {
    return VexoReadU32(m + 8);
}
static inline void VexoWriteMessageHeader(uint8_t* m, uint16_t length, uint8_t format, uint8_t argument,
                                          uint32_t destination, uint32_t source) {
    VexoWriteU16(m, length);
    m[2] = format;
    m[3] = argument;
    VexoWriteU32(m + 4, destination);
    VexoWriteU32(m + 8, source);
}
