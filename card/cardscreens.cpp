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
    // A run that ended while a reading was under way leaves the folder with
    // the certificate key and insurance data behind.
    removeFolder(KonnektorClient::workFolder());

    hooks().screens[PageEnum::Telematik] = [] { return new Telematik(nullptr); };
    hooks().chooseCardReader = chooseCardReader;
    hooks().readHealthCard = [](QWidget *screen) {
        if (auto *patients = qobject_cast<Patient *>(screen))
            CardReading::of(patients)->readHealthCard();
    };
}
