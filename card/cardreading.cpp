/*
 * Reads a health card for the patient screen and leads to the matching patient. The stored
 * preference picks the way: the vendor's program runs directly, while the connector chain hands
 * its files over through a callback. Both ways meet in importCardData, which looks the insured
 * person up by number and then either shows the known patient or opens the dialog for a new one,
 * prefilled from the card.
 */
#include "cardreading.h"

#include "constants.h"
#include "insuranceservice.h"
#include "konnektorchain.h"
#include "messagebox.h"
#include "patient.h"
#include "patientservice.h"
#include "settingservice.h"

#include <QDir>

namespace {

QMessageBox::StandardButton ask(const QString &text)
{
    return QMessageBox::StandardButton(
        showBox(QMessageBox::Question, text, "Patient", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes));
}

} // namespace

// The screen is the QObject parent, so this object and its chain are deleted along with it.
CardReading::CardReading(Patient *screen) : QObject(screen), screen(screen)
{
    chain = new KonnektorChain(
        {
            .startFailureTitle = "Egk lesen",
            .clientFailureTitle = "Egk lesen",
            .cardsTitle = "EVENT_SERVICE INGENICO",
            .cardsNetworkFailure = "Die Kommunikation mit dem Kartenlesegerät ist fehlgeschlagen",
            .cardsStatusFailure = "Die Kommunikation mit dem Kartenlesegerät ist fehlgeschlagen.",
            .successTitle = {},
            .successText = {},
            .cleanupTitle = "EGK lesen",
            .cleanupText = "Interner Fehler. Einige Ressourcen konnten nicht bereinigt werden.",
        },
        this);
    // Reader 2 marks files the chain has already fetched, so importCardData skips the folder check
    // and the vendor's program.
    chain->importCardData = [this](const CardFileSet &files) { importCardData(files, 2); };
    connect(chain, &KonnektorChain::busyChanged, screen, &Patient::setCardReadingBusy);
}

CardReading *CardReading::of(Patient *screen)
{
    // Reuses the reading already attached to this screen, so repeated calls share one chain and
    // its busy signal is connected once. Only direct children count.
    auto *reading = screen->findChild<CardReading *>(QString(), Qt::FindDirectChildrenOnly);
    return reading ? reading : new CardReading(screen);
}

void CardReading::readHealthCard()
{
    SettingModel preference;
    if (!runShowingFailure("Patient", [&] { preference = SettingService().getByKey("card_preference"); }))
        return;
    // Id 0 means the setting was never stored; an empty value means it was saved with the blank
    // entry.
    if (preference.id() == 0 || preference.mvalue().isEmpty()) {
        showBox(QMessageBox::Critical, "Sie haben noch kein Kartenlesegerät ausgewählt", "Patient");
        return;
    }

    switch (preference.mvalue().toInt()) {
    case 1:
        // vendorCardFiles only names the paths; the files are written later, when importCardData
        // runs the program. Exceptions from that program run, the parsing or the patient lookup
        // end in this wrapper.
        runShowingFailure("Kartenlesegerät CHERRY", [this] { importCardData(vendorCardFiles(), 1); });
        break;
    case 2:
        chain->start([](KonnektorClient &client) { client.loadSettings(); });
        break;
    // A stored value that is neither 1 nor 2, including text that converts to 0, does nothing.
    default:
        break;
    }
}

void CardReading::importCardData(const CardFileSet &files, int reader)
{
    if (reader == 1) {
        if (!QDir(CARD_READER_DIR()).exists()) {
            showBox(QMessageBox::Critical,
                    "Der Treiber des eGKs Cherry ist möglicherweise nicht installiert. Der Ornder "
                        + CARD_READER_DIR() + " wurde nicht gefunden.",
                    "");
            return;
        }
        // Has to run before readCardPerson, which reads the files this program writes. On false
        // the user has already been told by a message.
        if (!runCardReaderProgram())
            return;
    }

    const CardPerson person = readCardPerson(files);
    const PatientModel found = PatientService().getByVersichertenNr(person.versichertenNr);
    // Id 0 stands for no match. A known patient is only shown, after a question; the card's data
    // are not written to the record.
    if (found.id() != 0) {
        if (ask("Patient bereits registriert. Möchten Sie fortfahren?") == QMessageBox::Yes)
            screen->showPatientNr(found.patientNr());
        return;
    }
    if (ask("Der Patient wurde nicht gefunden.\nWollen Sie den als neuer Patient anlegen ?") != QMessageBox::Yes)
        return;
    // The patient is passed to the dialog as a prefilled model; nothing is stored here.
    screen->managePatientDialog(patientFromCard(person));
    screen->manageClearFilter();
}

PatientModel CardReading::patientFromCard(const CardPerson &person)
{
    PatientModel patient;
    patient.setVersichertenNr(person.versichertenNr);
    // Optional fields are set only if the card held them; otherwise the PatientModel keeps its own
    // defaults.
    if (person.geburtsdatum)
        patient.setGeburtsdatum(*person.geburtsdatum);
    patient.setVorname(person.vorname);
    patient.setFamilienname(person.familienname);
    if (person.geschlecht)
        patient.setGeschlecht(std::uint8_t(*person.geschlecht));
    patient.setPlz(person.plz);
    patient.setStrasse(person.strasse);
    patient.setStadt(person.stadt);
    patient.setLand(person.land);
    if (person.status)
        patient.setStatus(*person.status);
    if (!person.kostentraeger.isEmpty()) {
        // The card gives the insurer by name, the patient refers to it by id. An unknown name
        // leaves the insurance unset and creates no new insurer.
        const int insurer = InsuranceService().getByName(person.kostentraeger).id();
        if (insurer != 0)
            patient.setInsuranceId(insurer);
    }
    return patient;
}

