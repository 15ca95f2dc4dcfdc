#include "apps/zeldcam/png_writer.h"

#include <png.h>

namespace zeldcam::app {

std::string WritePng(const std::string& path, const PngPicture& picture) {
    if (picture.TopRow == nullptr || picture.Width == 0 || picture.Height == 0) {
        return "nothing to write: the picture is empty";
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.Width;
    image.height = picture.Height;
    image.format = picture.Pixels == PngPixels::Grey8 ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
    // libpng takes the buffer's first row in memory and a negative stride for bottom-up storage.
    const uint8_t* firstInMemory =
        picture.RowStep < 0 ? picture.TopRow + int64_t(picture.Height - 1) * picture.RowStep : picture.TopRow;
    image.flags = PNG_IMAGE_FLAG_FAST; // frames come at video rates: speed before size
    if (png_image_write_to_file(&image, path.c_str(), 0, firstInMemory,
                                static_cast<png_int_32>(picture.RowStep), nullptr) == 0) {
        const std::string reason = image.message;
        png_image_free(&image);
        return "cannot write " + path + ": " + reason;
    }
    return {};
}

} // namespace zeldcam::app
