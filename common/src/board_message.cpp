/*
 * Sorts board messages by size, source module and format, keeping no state: once when offered,
 * once when queued.
 */
#include "common/board_message.h"

OfferClass ClassifyOfferedMessage(const uint8_t* message, size_t size) {
    if (message == nullptr || size < kMessageHeaderSize) return OfferClass::Rejected;
    uint32_t module = MessageSource(message).Module();
    uint8_t format = MessageFormat(message);
    if (format == kFormatTirm && module == MODULE_TIRM) return OfferClass::QueueAndClaim;
    if (format == kFormatOther && module == MODULE_TIRM) return OfferClass::QueueOnly;
    return OfferClass::Ignore;
}

// A kFormatOther message classed QueueOnly on offer still ends as Drop here unless its code is
// MSG_RESMAP.
QueuedClass ClassifyQueuedMessage(const uint8_t* message, size_t size) {
    if (message == nullptr || size < kMessageHeaderSize) return QueuedClass::Drop;
    if (MessageSource(message).Module() != MODULE_TIRM) return QueuedClass::Drop;
    uint8_t format = MessageFormat(message);
    if (format == kFormatTirm) return QueuedClass::Tirm;
    // The size test must precede MessageCodeWord: the header check above does not guarantee a code
    // word.
    if (format == kFormatOther && size >= kCodeWordMessageSize &&
        MessageCodeWord(message).Code() == MSG_RESMAP)
        return QueuedClass::ResourceMap;
    return QueuedClass::Drop;
}
