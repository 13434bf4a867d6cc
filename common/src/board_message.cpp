#include "common/board_message.h"

OfferClass ClassifyOfferedMessage(const uint8_t* message, size_t size) {
    if (message == nullptr || size < kMessageHeaderSize) return OfferClass::Rejected;
    uint32_t module = MessageSource(message).Module();
    uint8_t format = MessageFormat(message);
    if (format == kFormatTirm && module == MODULE_TIRM) return OfferClass::QueueAndClaim;
    if (format == 0 && module == MODULE_TIRM) return OfferClass::QueueOnly;
    return OfferClass::Ignore;
}
