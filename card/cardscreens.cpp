/*
 * Fills the shared hooks with the card screen and actions and deletes the connector's work folder
 * on request.
 */
#include "cardscreens.h"

#include "cardpreferenceform.h"
#include "cardreading.h"
#include "files.h"
#include "hooks.h"
#include "konnektorclient.h"
#include "pageenum.h"
#include "patient.h"
#include "telematik.h"

void registerCardScreens()
{
    hooks().screens[PageEnum::Telematik] = [] { return new Telematik(nullptr); };
    hooks().chooseCardReader = chooseCardReader;
    // A screen that is no Patient fails the cast and is ignored.
    hooks().readHealthCard = [](QWidget *screen) {
        if (auto *patients = qobject_cast<Patient *>(screen))
            CardReading::of(patients)->readHealthCard();
    };
}

void removeLeftoverCardFiles()
{
    removeFolder(KonnektorClient::workFolder());
}
