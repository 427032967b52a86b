/*
 * Fills two of the hub's hooks with callbacks; screen and protocol reader are created only when
 * called.
 */
#include "exportscreens.h"

#include "datenexport.h"
#include "hooks.h"
#include "pageenum.h"
#include "ruckprotokolle.h"

void registerExportScreens()
{
    hooks().screens[PageEnum::DatenExport] = [] { return new ::DatenExport(nullptr); };
    hooks().readReturnProtocol = [] {
        RuckProtokolle protocols;
        protocols.processRuckprotokoll();
    };
}
