// What the worksheet's fuzz targets share: the library's tables and the
// region handlers set up once without a window, with every message dropped.
// Each input's regions are destroyed after it (clear_region_list).
#pragma once

#include "dag.h"
#include "fonts.h"
#include "picture.h"
#include "sessfile.h"
#include "textregions.h"
#include "worksheet/region_list.h"

inline void prepare_worksheet() {
    resettables();
    make_constants();
    install_picture_services();
    install_session_file_services();
    install_region_destroyers();
    file_messages.error = [](const char*) {};
    file_messages.file_error = [](const char*) {};
    file_messages.notice = [](const char*) {};
    font_error_report = [](const char*) {};
}
