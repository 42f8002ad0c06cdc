#pragma once

#include "link/ReplyRoutes.h"

// Pages identified by their position among the pages whose tabs are shown: the File menu and the
// reply routing go by it.
enum PageIndex : int { PageUpdate = 0, PageDisplay = 1, PageRecorder = 2 };

// The routing table that applies while a page is shown.
constexpr RoutingTable routingTableFor(int page)
{
    return page == PageRecorder ? RoutingTable::Recorder : RoutingTable::Common;
}
