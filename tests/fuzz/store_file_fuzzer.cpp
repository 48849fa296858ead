// Feeds arbitrary bytes to the notes.json reader. Whatever it accepts must be JSON that nlohmann
// accepts too, and must survive a write and a second read unchanged in both written forms.

#include "core/note.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto file = pellora::decode_store_file(text);
    if (!file)
        return 0;
    require(nlohmann::json::accept(text));

    const auto written = pellora::encode_store_file(*file);
    const auto reread = pellora::decode_store_file(written);
    require(reread.has_value() && *reread == *file);
    require(pellora::encode_store_file(*reread) == written);

    for (const auto& note : file->notes) {
        const auto compact = pellora::decode_store_file("{\"notes\":[" + pellora::encode_note_compact(note) + "]}");
        require(compact.has_value() && compact->notes.size() == 1 && compact->notes[0] == note);
    }
    return 0;
}
