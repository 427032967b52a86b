/*
 * Fills two hooks, each building a short-lived repository: one clears completion flags after a
 * psychotherapist's deletion, one counts a patient's cases.
 */
#include "documentationdata.h"

#include "documentationrepository.h"
#include "hooks.h"

void registerDocumentationData()
{
    hooks().afterPsychotherapistDeleted = [] {
        DocumentationRepository repository;
        repository.resetCompleteWithoutPsychotherapeut();
    };
    hooks().countDocumentationsOfPatient = [](int patientId) {
        DocumentationRepository repository;
        return repository.countByPatient(patientId);
    };
}
