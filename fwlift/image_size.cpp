/*
 * Checks in this order: empty or negative, over one request's buffer, then not a whole number of
 * blocks.
 */
#include "image_size.h"

#include "emmc/misc_sd.h"

ImageSize classify_image_size(long long size) {
  if (size <= 0) return ImageSize::kEmpty;
  if (size > kImageBufferBytes) return ImageSize::kTooLarge;
  if (size % kMmcBlockBytes != 0) return ImageSize::kNotWholeBlocks;
  return ImageSize::kSendable;
}
