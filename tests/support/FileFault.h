#pragma once

#include "files/PlacedFile.h"

// Every file placed while one of these lives fails as its fault says (by default: the disk is
// full from the first byte on).
class FileFault {
public:
    explicit FileFault(const PlacedFile::Fault& fault = PlacedFile::Fault()) { PlacedFile::injectFault(fault); }
    ~FileFault() { PlacedFile::injectFault(std::nullopt); }
    FileFault(const FileFault&) = delete;
    FileFault& operator=(const FileFault&) = delete;
};
