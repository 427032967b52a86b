/*
 * Fills the shared hooks with functions that build the two database screens and clear leftover
 * registrations; nothing is built or asked of a server until a hook is called.
 */
#include "databasescreens.h"

#include "datenbank.h"
#include "datenbankoffnen.h"
#include "hooks.h"
#include "messagebox.h"
#include "pageenum.h"
#include "qsdatabaserepository.h"
#include "serverdatabases.h"

#include <QDebug>

#include <stdexcept>

void registerDatabaseScreens()
{
    hooks().screens[PageEnum::Datenbank] = [] { return new ::Datenbank(nullptr); };
    hooks().screens[PageEnum::DatenbankOffnen] = [] { return new ::DatenbankOffnen(nullptr); };
    hooks().removeLeftovers = [] {
        try {
            ServerDatabases server;
            removeLeftoverRegistrations(server);
        } catch (const std::runtime_error &e) {
            // A std::runtime_error ends here as a log line, so the caller carries on.
            qWarning() << "Could not look for what work cut off earlier left behind:" << errorText(e);
        }
    };
}
