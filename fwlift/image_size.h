#pragma once
// Whether a firmware image can go to the device whole in one MMC request.
#include <linux/mmc/ioctl.h>

inline constexpr int kImageBufferBytes = MMC_IOC_MAX_BYTES;

enum class ImageSize { kSendable, kEmpty, kTooLarge, kNotWholeBlocks };

ImageSize classify_image_size(long long size);
