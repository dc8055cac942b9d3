/*
 * Gives a view of the loader bytes linked into the program, without copying them.
 */
#include "loader_image.hpp"

#ifdef ZOLVA_EMBED_LOADER_IMAGE
// Defined by loader_image.S.
extern "C" const uint8_t zolva_loader_image_start[];
extern "C" const uint8_t zolva_loader_image_end[];
#endif

namespace zolva {

std::span<const uint8_t> loaderImage() {
#ifdef ZOLVA_EMBED_LOADER_IMAGE
  // The end is exclusive: the size is end minus start.
  return {zolva_loader_image_start, zolva_loader_image_end};
#else
  return {};
#endif
}

}  // namespace zolva
