// Host services shared by every back end on an ordinary operating system:
// the data file search, the heap block and the program's stop.
#pragma once

#include <string>

namespace vornikalo::platform {

// From now on the data file is read from this path alone (the capture tool's
// --assets); an empty path restores the usual search.
void set_data_file_path(std::string path);


}  // namespace vornikalo::platform
