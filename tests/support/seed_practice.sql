-- A practice with one institution, two psychotherapists and documentations
-- that the export selects or leaves out for every reason it has. The
-- comment on each documentation says which runs take it.

ALTER TABLE documentations ALTER COLUMN verfahren TYPE TEXT USING verfahren::TEXT;

INSERT INTO institutions (id, institution_name, telefon, fax, email, strasse_nr, zipcode, city, land,
                          registration_nr, bsnr, nbsnr, contact_person, abbreviation, sys_created)
VALUES (1, 'Praxis am Rhein', '0221 123456', '0221 123457', 'praxis@example.org', 'Rheinufer 5', '50667', 'Köln',
        'Deutschland', 'LE-4711', '123456789', '987654321', 'Dr. Rhein', 1, NOW());

INSERT INTO doctors (id, institution_id, familienname, vorname, profile, sys_created) VALUES
    (1, 1, 'Rhein', 'Anna', 1, NOW()),
    (2, 1, 'Ufer', 'Bernd', 2, NOW());

INSERT INTO insurances (id, kassen_nr, krankenkasse, sys_created) VALUES
    (900, '201234567', 'Keine gesetzliche Kasse', NOW()),
    (901, '10123456', 'Zu kurze Nummer', NOW());

-- Insurer of the regular patients: the first seeded AOK Baden-Württemberg.
CREATE TEMP TABLE aok AS SELECT min(id) AS id FROM insurances WHERE kassen_nr = '108018007';

INSERT INTO patients (id, patient_nr, titel, namensvorsatz, namenszusatz, familienname, vorname, geschlecht,
                      geburtsdatum, strasse, plz, stadt, land, privat_patient, selektiv_vertrag, insurance_id,
                      versicherten_nr, status, sys_created) VALUES
    (1, 1, 'Dr.', NULL, NULL, 'Muster', 'Erika', 2, '1985-04-02', 'Hauptstr. 1', '50667', 'Köln', 'Deutschland',
     FALSE, NULL, (SELECT id FROM aok), 'A123456789', 0, NOW()),
    (2, 2, NULL, 'von', 'jun.', 'Beispiel', 'Max', 1, '1990-07-15', 'Ringstr. 7', '40210', 'Düsseldorf',
     'Deutschland', NULL, FALSE, (SELECT id FROM aok), 'B987654321', 0, NOW()),
    (3, 3, NULL, NULL, NULL, 'Selektiv', 'Selma', 2, '1975-01-20', 'Weg 3', '50670', 'Köln', 'Deutschland',
     FALSE, TRUE, (SELECT id FROM aok), 'C111111111', 0, NOW()),
    (4, 4, NULL, NULL, NULL, 'Privat', 'Paul', 1, '1980-01-01', 'Allee 4', '50672', 'Köln', 'Deutschland',
     TRUE, NULL, (SELECT id FROM aok), 'D222222222', 0, NOW()),
    (5, 5, NULL, NULL, NULL, 'Kind', 'Kurt', 1, '2015-03-03', 'Gasse 5', '50674', 'Köln', 'Deutschland',
     FALSE, NULL, (SELECT id FROM aok), 'E333333333', 0, NOW()),
    (6, 6, NULL, NULL, NULL, 'Nummer', 'Nina', 2, '1988-08-08', 'Platz 6', '50676', 'Köln', 'Deutschland',
     FALSE, NULL, (SELECT id FROM aok), 'x12345678', 0, NOW()),
    (7, 7, NULL, NULL, NULL, 'Other', 'Olaf', 1, '1970-10-10', 'Ufer 7', '50678', 'Köln', 'Deutschland',
     FALSE, NULL, (SELECT id FROM aok), 'F444444444', 1, NOW()),
    (8, 8, NULL, NULL, NULL, 'Kasse', 'Ida', 2, '1982-02-02', 'Damm 8', '50679', 'Köln', 'Deutschland',
     FALSE, NULL, 900, 'G555555555', 0, NOW()),
    (9, 9, NULL, NULL, NULL, 'Jung', 'Jan', 1, '2006-09-02', 'Hof 9', '50733', 'Köln', 'Deutschland',
     FALSE, NULL, (SELECT id FROM aok), 'H666666666', 0, NOW()),
    (10, 10, NULL, NULL, NULL, 'Leer', 'Lena', 2, '1979-05-05', 'Steg 10', '50735', 'Köln', 'Deutschland',
     FALSE, NULL, (SELECT id FROM aok), NULL, 0, NOW()),
    (11, 11, NULL, NULL, NULL, 'Kurz', 'Kai', 1, '1983-03-03', 'Pfad 11', '50737', 'Köln', 'Deutschland',
     FALSE, NULL, 901, 'I777777777', 0, NOW());

-- Every documentation starts complete, with a qualifying diagnosis pair and
-- the answers of a short course; the updates below make each one special.
INSERT INTO documentations (id, patient_id, psychotherapeut_id, therapie_beginn, enddatum_richtlinientherapie,
                            intern_vorgang_nr, vorgang_nr, vorgang_guid, verfahren, ausschluss, gruppentherapie,
                            behandlung_kinder_jugend, einschlussdiagnosen_1, abschlussdiagnosen_1, complete,
                            anfangsphase_symptomatik_erfasst, anfangsphase_psychodiagnostisches_testverfahren,
                            anfangsphase_standardisiertes_klinisches_interview,
                            anfangsphase_therapieziele_anfangsphase, thp_verlf_andere_arztliche_behandlung,
                            abschluss_pat_indiv_therap_verlf, abschluss_individ_behand_notwend_ansch,
                            grund_beendigung_dieser_richttherapie, erhebung_indiv_behand_dimen_durch,
                            erhebung_inwieweit_pat_indiv_therap, sys_created)
SELECT n, 1, 1, '2024-10-01', '2025-02-14', (1000 + n)::TEXT, (2000 + n)::TEXT,
       '{00000000-0000-4000-8000-' || lpad(n::TEXT, 12, '0') || '}', '35401', NULL, FALSE, FALSE, 'F32.1', 'F32.1',
       TRUE, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, NOW()
FROM generate_series(1, 22) AS n;

-- 1: every run of 2025 (KV), quarter 1; a full course of answers.
UPDATE documentations SET verfahren = '35401,35402', ausschluss = '88130', abschlussdiagnosen_2 = 'F41.0',
    anfangsphase_biographische_erfasst = 1, anfangsphase_komorbiditaten_psychische = 0,
    anfangsphase_komorbiditaten_somatische = 1, anfangsphase_medikamentenanamnese_erfasst = 1,
    anfangsphase_behandlungsgeschichte_erfasst = 1, anfangsphase_einschrankungen_funktionale = 0,
    anfangsphase_gesundheitsbezogene_erfasst = 1, anfangsphase_substanzmissbrauch_vorliegt = 0,
    anfangsphase_suizidalitat_vorliegt = 0, anfangsphase_therapiemotivation_abgeklart = 1,
    anfangsphase_passung_abgeklart = 1, anfangsphase_diagnostik_durchgefuhrt = 1,
    anfangsphase_psychodiagnostisches_testverfahren = 1, anfangsphase_standardisiertes_testverfahren = 1,
    anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung = '2024-10-15',
    anfangsphase_psychometrisches_testverfahren = 0, anfangsphase_standardisiertes_klinisches_interview = 0,
    anfangsphase_grund_kein_standardisiertes_klinisches_interview = 2, anfangsphase_therapieziele_anfangsphase = 1,
    anfangsphase_patienten_therapieziele_dokumentiert = 1, thp_verlf_dimensionen_uberpruft = 1,
    thp_verlf_dimensionen_uberpruft_datum = '2024-12-03', thp_verlf_therapieziele_uberpruft = 0,
    thp_verlf_therapieziele_angepasst = 1, thp_verlf_therapieziele_angepasst_datum = '2025-01-08',
    thp_verlf_sychodiagnostischestest_durchgefuhrt = 0, thp_verlf_grund_kein_standardisiertestest_durchgefuhrt = 4,
    thp_verlf_standard_klinisches_interview_durch = 1,
    thp_verlf_standard_klinisches_interview_durch_datum = '2025-01-20', thp_verlf_andere_arztliche_behandlung = 1,
    thp_verlf_hausarztlich_psychotherapie = 1, thp_verlf_austausch_mit_hausarztin = 0,
    thp_verlf_grund_kein_austausch_statt_hausarztin = 3, thp_verlf_patient_gemeinsam_behandelt = 0,
    thp_verlf_anderen_medikation_mit_psychopharmaka = 1, thp_verlf_austausch_mit_verordnenden_arztin = 1,
    thp_verlf_dokumentiert_ergebnis_psychopharmaka = 1, thp_verlf_nicht_arztliche_therapie_erhalten = 0,
    thp_verlf_patient_sozialpsychiatrische_institut = 0, thp_verlf_psychiatrische_hausliche = 0,
    abschluss_pat_indiv_therap_verlf = 1, abschluss_indiv_behand_relev = 1,
    abschluss_indiv_behand_relev_datum = '2025-02-01', abschluss_pat_indiv_therap_erreicht = 1,
    abschluss_pat_indiv_therap_erreicht_datum = '2025-02-10', abschluss_sofern_pat_therap_angepasst = 0,
    abschluss_individ_behand_notwend_ansch = 1, abschluss_erf_psypeut_gesprch = 1,
    abschluss_erf_ansch_rezidivprophylaxe = 0, abschluss_erf_ansch_weiterbehand_fach = 0,
    abschluss_erf_ansch_nichtarzt_ehandelnde = 1, abschluss_erf_ansch_vers_sozialpsy = 0,
    abschluss_erf_ansch_stat_leistbring = 0, erhebung_indiv_behand_dimen_durch = 1,
    erhebung_indiv_behand_dimen_durch_datum = '2025-02-12', erhebung_inwieweit_pat_indiv_therap = 0
WHERE id = 1;
-- 2: institution runs only (therapy began before September 2024, so no
-- questionnaire and no survey); group therapy, psychotherapist of profile 2.
UPDATE documentations SET patient_id = 2, psychotherapeut_id = 2, therapie_beginn = '2024-06-03',
    enddatum_richtlinientherapie = '2025-05-20', gruppentherapie = TRUE WHERE id = 2;
-- 3: institution runs only (children and adolescents).
UPDATE documentations SET therapie_beginn = '2025-01-10', enddatum_richtlinientherapie = '2025-08-29',
    behandlung_kinder_jugend = TRUE WHERE id = 3;
-- 4: institution runs only (ended for reason 5); no test, with the reason.
UPDATE documentations SET patient_id = 2, therapie_beginn = '2025-02-01', enddatum_richtlinientherapie = '2025-11-28',
    grund_beendigung_dieser_richttherapie = 5, anfangsphase_psychodiagnostisches_testverfahren = 0,
    anfangsphase_grund_kein_psychodiagnostisches_testverfahren = 3 WHERE id = 4;
-- 5: never (not complete).
UPDATE documentations SET enddatum_richtlinientherapie = '2025-12-31', complete = FALSE WHERE id = 5;
-- 6: never (no qualifying final diagnosis).
UPDATE documentations SET enddatum_richtlinientherapie = '2025-03-01', abschlussdiagnosen_1 = '' WHERE id = 6;
-- 7: never (an exclusion code besides valid diagnoses).
UPDATE documentations SET patient_id = 2, enddatum_richtlinientherapie = '2025-04-01',
    abschlussdiagnosen_1 = 'F41.0', einschlussdiagnosen_2 = 'F70.0' WHERE id = 7;
-- 8: selective-contract runs only.
UPDATE documentations SET patient_id = 3, enddatum_richtlinientherapie = '2025-06-30' WHERE id = 8;
-- 9 to 13, 15 to 18: never (private patient, minor, malformed insurance number,
-- status 1, insurer number not beginning with 10, no psychotherapist, no
-- insurance number, no end date, insurer number of 8 characters).
UPDATE documentations SET patient_id = 4 WHERE id = 9;
UPDATE documentations SET patient_id = 5 WHERE id = 10;
UPDATE documentations SET patient_id = 6 WHERE id = 11;
UPDATE documentations SET patient_id = 7 WHERE id = 12;
UPDATE documentations SET patient_id = 8 WHERE id = 13;
UPDATE documentations SET psychotherapeut_id = NULL WHERE id = 15;
UPDATE documentations SET patient_id = 10 WHERE id = 16;
UPDATE documentations SET enddatum_richtlinientherapie = NULL WHERE id = 17;
UPDATE documentations SET patient_id = 11 WHERE id = 18;
-- 14: every run of 2025 (KV), quarter 3; the patient was 17 on 1 September
-- 2024, so no questionnaire, but 18 when the therapy began.
UPDATE documentations SET patient_id = 9, therapie_beginn = '2024-10-01', enddatum_richtlinientherapie = '2025-09-15'
WHERE id = 14;
-- 19: every run of 2025 (KV), quarter 3; a diagnosis found in neither
-- catalog, no reason for the end.
UPDATE documentations SET therapie_beginn = '2025-01-01', enddatum_richtlinientherapie = '2025-07-07',
    einschlussdiagnosen_1 = 'X99.9', einschlussdiagnosen_2 = 'F32.1', abschlussdiagnosen_1 = 'F43.1',
    grund_beendigung_dieser_richttherapie = NULL WHERE id = 19;
-- 20: every run of 2026 (KV); no exclusion code, three procedures.
UPDATE documentations SET therapie_beginn = '2025-06-01', enddatum_richtlinientherapie = '2026-03-10',
    verfahren = '35401,35402,35405', einschlussdiagnosen_3 = 'F43.1', abschlussdiagnosen_4 = 'F43.1' WHERE id = 20;
-- 21: institution runs of 2026 only (group therapy).
UPDATE documentations SET patient_id = 2, therapie_beginn = '2025-03-01', enddatum_richtlinientherapie = '2026-06-15',
    gruppentherapie = TRUE WHERE id = 21;
-- 22: institution runs of 2026 only (therapy began on 31 August 2024).
UPDATE documentations SET patient_id = 9, therapie_beginn = '2024-08-31', enddatum_richtlinientherapie = '2026-02-02'
WHERE id = 22;

SELECT setval('institutions_id_seq', 10);
SELECT setval('doctors_id_seq', 10);
SELECT setval('patients_id_seq', 20);
SELECT setval('documentations_id_seq', 30);
SELECT setval('insurances_id_seq', 901);
