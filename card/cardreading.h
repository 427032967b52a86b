#pragma once

#include "carddata.h"
#include "patientmodel.h"

#include <QObject>

class KonnektorChain;
class Patient;

// Reads the health card for one patient list and turns it into a patient of
// that list: reader 1 through the vendor's program, reader 2 through the
// Telematik connector. Lives as a child of the patient list, so closing the
// list ends a connector reading still under way.
class CardReading : public QObject
{
    Q_OBJECT

public:
    explicit CardReading(Patient *screen);

    // The reading of that patient list, made on first use.
    static CardReading *of(Patient *screen);

    // The card tile: reads with the reader chosen in the settings.
    void readHealthCard();

    // Looks the card's insured person up and shows the patient or offers a
    // new one. reader 1 runs the vendor's program first. Throws
    // std::runtime_error with a text for the user.
    void importCardData(const CardFileSet &files, int reader);

    // A new patient prefilled from the card; the insurer is found by name.
    static PatientModel patientFromCard(const CardPerson &person);

private:
    Patient *screen;
    KonnektorChain *chain;
};
