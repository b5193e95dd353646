#include "common/songrecord.h"

namespace melvora {

SongRecord NewSong;

}  // namespace melvora
