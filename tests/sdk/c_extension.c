/* An extension written in C99 from the SDK's headers alone: it logs each call it gets, sends a
 * text to board 0's debug module at its first board event and counts the messages it is
 * offered. The SDK's test builds it from the unpacked package and loads it into vexoio.exe. */
#include <stdio.h>
#include <string.h>

#include "common/ext_ioctl.h"
#include "common/ext_message.h"

/* Serves as a command-driven plug-in: the host calls VEXOExtIOCtl with a code, and the file-level
   statics carry state from one call to the next. The host first hands over its log callback and,
   with CREATE, the function through which Greet sends. CREATE must therefore come before the first
   ONCONNECT. Log lines before a callback is set are dropped. */
static PFN_LogString logString = NULL;
static PFN_AppIOCtl appIOCtl = NULL;
static char name[64] = "CExt";
static int created = 0;
static int greeted = 0;
static unsigned long offered = 0;

static void Log(const char* text) {
    char line[160];
    if (!logString) return;
    snprintf(line, sizeof line, "%s: %s", name, text);
    logString(3, __LINE__, ".\\CExt", line);
}

static void Greet(void) {
    static const char text[] = "hello from C";
    /* sizeof text counts the terminating NUL, so the payload is 13 bytes: 12 characters plus the
       NUL. */
    uint8_t message[VEXO_MESSAGE_HEADER_SIZE + sizeof text];
    uint32_t result;
    char line[64];
    VexoWriteMessageHeader(message, (uint16_t)sizeof message, 0, 0,
                           VexoAddress(0, 0, VEXO_MODULE_DEBUGTEXT, 0), VexoAddress(0, VEXO_NODE_HOST, 0, 0));
    memcpy(message + VEXO_MESSAGE_HEADER_SIZE, text, sizeof text);
    result = appIOCtl(0, APPIOCTL_MES_TO_BOARD, message, (uint32_t)sizeof message, NULL, 0, NULL);
    snprintf(line, sizeof line, "greeting for board 0: pAppIOCtl %u", (unsigned)result);
    Log(line);
    /* Stays 0 when sending fails, so the next ONCONNECT tries again. */
    greeted = result == 0;
}

__declspec(dllexport) int32_t VEXO_CALL VEXOExtIOCtl(uint32_t board, uint32_t code, void* in, uint32_t inSize,
                                                     void* out, uint32_t outSize, uint32_t* realOutSize) {
    char line[96];
    (void)realOutSize;
    switch (code) {
        case VEXOEXTDLLIOCTL_SET_LOGSTRING:
            logString = (PFN_LogString)in;
            return 0;
        case VEXOEXTDLLIOCTL_SET_NAME:
            if (!in || inSize == 0) return 1;
            /* strnlen bounds the read to inSize, as the name need not be NUL-terminated; names
               over 63 characters are cut. */
            snprintf(name, sizeof name, "%.*s", (int)strnlen((const char*)in, inSize), (const char*)in);
            return 0;
        case VEXOEXTDLLIOCTL_CREATE:
            /* A second CREATE without a DESTROY between is refused and leaves appIOCtl as it was. */
            if (created) return 4;
            appIOCtl = (PFN_AppIOCtl)in;
            created = 1;
            Log("created");
            return 0;
        case VEXOEXTDLLIOCTL_GET_VERSION:
            if (!out || outSize < 4) return 1;
            VexoWriteU32(out, 0x10000002u);
            return 0;
        case VEXOEXTDLLIOCTL_ONMESSAGE:
            /* out may be null, but when given must hold 4 bytes; a rejected message is not
               counted. */
            if (!in || inSize == 0 || (out && outSize < 4)) return 1;
            ++offered;
            return 0;
        case VEXOEXTDLLIOCTL_DESTROY:
            /* offered and greeted are not reset here, so a later CREATE continues the count and
               sends no second greeting. */
            snprintf(line, sizeof line, "destroyed after %lu offered messages", offered);
            Log(line);
            created = 0;
            appIOCtl = NULL;
            return 0;
        case VEXOEXTDLLIOCTL_ONCONNECT:
            snprintf(line, sizeof line, "board %u connected", (unsigned)board);
            Log(line);
            /* A connection of any board triggers this, not just board 0's. */
            if (!greeted) Greet();
            return 0;
        default:
            return 0;
    }
}
