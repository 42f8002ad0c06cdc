#pragma once

#include "link/ReplyRoutes.h"

#include <QSize>

// Pages identified by their position among the pages whose tabs are shown: the File menu and the
// reply routing go by it.
enum PageIndex : int { PageUpdate = 0, PageDisplay = 1, PageRecorder = 2 };

// Every page's controls stand at their designed places within this size; beyond it the page's
// lists, tables and pictures take the extra room.
inline constexpr QSize DesignedPageSize{973, 497};

// The routing table that applies while a page is shown.
constexpr RoutingTable routingTableFor(int page)
{
    return page == PageRecorder ? RoutingTable::Recorder : RoutingTable::Common;
}
