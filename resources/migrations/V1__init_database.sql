
--
-- Table institutions
-- The practice itself with its contact data, address,
-- registration number, BSNR and NBSNR. A database may hold several.
--
CREATE TABLE institutions (
    id SERIAL PRIMARY KEY,
    institute_type INTEGER,
    institution_name VARCHAR(255),
    telefon VARCHAR(255),
    fax VARCHAR(255),
    email VARCHAR(255),
    strasse_nr VARCHAR(255),
    zipcode VARCHAR(255),
    city VARCHAR(255),
    land VARCHAR(255),
    registration_nr VARCHAR(255),
    bsnr VARCHAR(255),
    nbsnr VARCHAR(255),
    contact_person VARCHAR(255),
    abbreviation INTEGER,
    sys_guid VARCHAR(255),
    sys_created TIMESTAMPTZ NOT NULL,
    sys_updated TIMESTAMPTZ,
    sys_deleted TIMESTAMPTZ,
    sys_user INTEGER,
    sys_owner INTEGER,
    sys_version BIGINT CHECK (sys_version >= 0),
    sys_option BIGINT CHECK (sys_option >= 0),
    bqs_datenannahmestelle BIGINT CHECK (bqs_datenannahmestelle >= 0),
    sys_visible BOOLEAN
);

--
-- Table doctors
-- Psychotherapists. Removing an institution keeps its staff rows and only
-- clears their institution_id.
--
CREATE TABLE doctors (
    id SERIAL PRIMARY KEY,
    institution_id INTEGER REFERENCES institutions(id) ON DELETE SET NULL,
    familienname VARCHAR(255),
    profile INTEGER,
    vorname VARCHAR(255),
    typ_doctor BIGINT CHECK (typ_doctor >= 0),
    rid_user BIGINT CHECK (rid_user >= 0),
    rid_institute BIGINT CHECK (rid_institute >= 0),
    titel VARCHAR(255),
    geschlecht BIGINT CHECK (geschlecht >= 0),
    signatur VARCHAR(255),
    opt_doctor VARCHAR(255),
    arztnr VARCHAR(255),
    sys_created TIMESTAMPTZ NOT NULL,
    sys_updated TIMESTAMPTZ,
    sys_deleted TIMESTAMPTZ,
    sys_user BIGINT CHECK (sys_user >= 0),
    sys_owner BIGINT CHECK (sys_owner >= 0),
    sys_version BIGINT CHECK (sys_version >= 0),
    sys_option BIGINT CHECK (sys_option >= 0),
    sys_visible BOOLEAN
);

--
-- Table monitorings
-- Monitoring staff.
--
CREATE TABLE monitorings (
    id SERIAL PRIMARY KEY,
    institution_id INTEGER REFERENCES institutions(id) ON DELETE SET NULL,
    familienname VARCHAR(255),
    vorname VARCHAR(255),
    typ_doctor BIGINT CHECK (typ_doctor >= 0),
    rid_user BIGINT CHECK (rid_user >= 0),
    rid_institute BIGINT CHECK (rid_institute >= 0),
    titel VARCHAR(255),
    geschlecht BIGINT CHECK (geschlecht >= 0),
    signatur VARCHAR(255),
    opt_doctor VARCHAR(255),
    arztnr VARCHAR(255),
    sys_created TIMESTAMPTZ NOT NULL,
    sys_updated TIMESTAMPTZ,
    sys_deleted TIMESTAMPTZ,
    sys_user BIGINT CHECK (sys_user >= 0),
    sys_owner BIGINT CHECK (sys_owner >= 0),
    sys_version BIGINT CHECK (sys_version >= 0),
    sys_option BIGINT CHECK (sys_option >= 0),
    sys_visible BOOLEAN
);

--
-- Table assistances
-- Assistants.
--
CREATE TABLE assistances (
    id SERIAL PRIMARY KEY,
    institution_id INTEGER REFERENCES institutions(id) ON DELETE SET NULL,
    familienname VARCHAR(255),
    vorname VARCHAR(255),
    typ_doctor BIGINT CHECK (typ_doctor >= 0),
    rid_user BIGINT CHECK (rid_user >= 0),
    rid_institute BIGINT CHECK (rid_institute >= 0),
    titel VARCHAR(255),
    geschlecht BIGINT CHECK (geschlecht >= 0),
    signatur VARCHAR(255),
    opt_doctor VARCHAR(255),
    arztnr VARCHAR(255),
    sys_created TIMESTAMPTZ NOT NULL,
    sys_updated TIMESTAMPTZ,
    sys_deleted TIMESTAMPTZ,
    sys_user BIGINT CHECK (sys_user >= 0),
    sys_owner BIGINT CHECK (sys_owner >= 0),
    sys_version BIGINT CHECK (sys_version >= 0),
    sys_option BIGINT CHECK (sys_option >= 0),
    sys_visible BOOLEAN
);

CREATE TABLE employees (
    id SERIAL PRIMARY KEY,
    institution_id INTEGER REFERENCES institutions(id) ON DELETE SET NULL,
    familienname VARCHAR(255),
    vorname VARCHAR(255),
    typ_doctor BIGINT CHECK (typ_doctor >= 0),
    rid_user BIGINT CHECK (rid_user >= 0),
    rid_institute BIGINT CHECK (rid_institute >= 0),
    titel VARCHAR(255),
    geschlecht BIGINT CHECK (geschlecht >= 0),
    signatur VARCHAR(255),
    opt_doctor VARCHAR(255),
    arztnr VARCHAR(255),
    sys_created TIMESTAMPTZ NOT NULL,
    sys_updated TIMESTAMPTZ,
    sys_deleted TIMESTAMPTZ,
    sys_user BIGINT CHECK (sys_user >= 0),
    sys_owner BIGINT CHECK (sys_owner >= 0),
    sys_version BIGINT CHECK (sys_version >= 0),
    sys_option BIGINT CHECK (sys_option >= 0),
    sys_visible BOOLEAN
);

--
-- Table insurances
-- Health insurers. The seeded statutory insurers are marked with system = true;
-- entries added in the practice leave it NULL. kassen_nr is the nine-digit IK
-- and is deliberately not unique.
--
CREATE TABLE insurances (
    id SERIAL PRIMARY KEY,
    kassen_nr VARCHAR(255),
    krankenkasse VARCHAR(255),
    system BOOLEAN,
    vknr VARCHAR(255),
    sys_created TIMESTAMPTZ NOT NULL,
    sys_updated TIMESTAMPTZ,
    sys_deleted TIMESTAMPTZ,
    sys_user BIGINT CHECK (sys_user >= 0),
    sys_owner BIGINT CHECK (sys_owner >= 0),
    sys_version BIGINT CHECK (sys_version >= 0),
    sys_visible BOOLEAN
);

--
-- Table software_data
-- Identification of the software in the export header; one row, seeded below.
--
CREATE TABLE software_data (
    id SERIAL PRIMARY KEY,
    software_name VARCHAR(255),
    software_version VARCHAR(255),
    software_release VARCHAR(255),
    iqtig_spec_version VARCHAR(255)
);

--
-- Table export
-- Version counter and GUID of the latest export run.
--
CREATE TABLE export (
    id SERIAL PRIMARY KEY,
    vorgang_version VARCHAR(255),
    guid VARCHAR(255)
);

--
-- Table patients
-- patient_nr and versicherten_nr are unique where they are set (NULL repeats);
-- removing an insurer keeps its patients without one.
--
CREATE TABLE patients (
    id SERIAL PRIMARY KEY,
    patient_nr INTEGER UNIQUE,
    namenszusatz VARCHAR(50),
    namensvorsatz VARCHAR(50),
    familienname VARCHAR(50),
    vorname VARCHAR(50) NOT NULL,
    titel VARCHAR(50),
    nr_of_documentations int,
    geschlecht BIGINT CHECK (geschlecht >= 0),
    geburtsdatum TIMESTAMPTZ,
    telefon VARCHAR(50),
    fax VARCHAR(50),
    email VARCHAR(50),
    strasse VARCHAR(50),
    plz VARCHAR(50),
    stadt VARCHAR(50),
    land VARCHAR(50),
    privat_patient BOOLEAN,
    selektiv_vertrag BOOLEAN,
    insurance_id INTEGER REFERENCES insurances(id) ON DELETE SET NULL,
    versicherten_nr VARCHAR(10) UNIQUE,
    zuweisung_id INTEGER,
    status INTEGER,
    patient_nr_auto BOOLEAN,
    sys_created TIMESTAMPTZ NOT NULL,
    sys_updated TIMESTAMPTZ,
    sys_deleted TIMESTAMPTZ,
    sys_user BIGINT CHECK (sys_user >= 0),
    sys_owner BIGINT CHECK (sys_owner >= 0),
    sys_version BIGINT CHECK (sys_version >= 0),
    sys_option BIGINT CHECK (sys_option >= 0),
    sys_visible BOOLEAN
);

--
-- Table documentations
-- Documentation cases: header, inclusion and final diagnoses, the fill state
-- of every step, and the answers of the seven step pages. verfahren starts
-- as INTEGER; the documentation data layer turns it into TEXT on first use.
-- Removing a patient or a psychotherapist keeps the cases.
--
CREATE TABLE documentations (
    id SERIAL PRIMARY KEY,
    patient_id INTEGER REFERENCES patients(id) ON DELETE SET NULL,
    therapie_beginn TIMESTAMPTZ,
    vorgang_nr VARCHAR(255),
    intern_vorgang_nr VARCHAR(255),
    vorgang_guid VARCHAR(255),
    psychotherapeut_id INTEGER REFERENCES doctors(id) ON DELETE SET NULL,
    verfahren INTEGER,
    gruppentherapie BOOLEAN,

    einschlussdiagnosen_1 VARCHAR(255),
    einschlussdiagnosen_2 VARCHAR(255),
    einschlussdiagnosen_3 VARCHAR(255),
    einschlussdiagnosen_4 VARCHAR(255),
    einschlussdiagnosen_5 VARCHAR(255),
    einschlussdiagnosen_6 VARCHAR(255),
    einschlussdiagnosen_7 VARCHAR(255),
    einschlussdiagnosen_8 VARCHAR(255),
    einschlussdiagnosen_9 VARCHAR(255),
    einschlussdiagnosen_10 VARCHAR(255),
    einschlussdiagnosen_11 VARCHAR(255),
    einschlussdiagnosen_12 VARCHAR(255),
    einschlussdiagnosen_13 VARCHAR(255),
    einschlussdiagnosen_14 VARCHAR(255),
    einschlussdiagnosen_15 VARCHAR(255),
    einschlussdiagnosen_16 VARCHAR(255),
    einschlussdiagnosen_17 VARCHAR(255),
    einschlussdiagnosen_18 VARCHAR(255),
    einschlussdiagnosen_19 VARCHAR(255),
    einschlussdiagnosen_20 VARCHAR(255),

    abschlussdiagnosen_1 VARCHAR(255),
    abschlussdiagnosen_2 VARCHAR(255),
    abschlussdiagnosen_3 VARCHAR(255),
    abschlussdiagnosen_4 VARCHAR(255),
    abschlussdiagnosen_5 VARCHAR(255),
    abschlussdiagnosen_6 VARCHAR(255),
    abschlussdiagnosen_7 VARCHAR(255),
    abschlussdiagnosen_8 VARCHAR(255),
    abschlussdiagnosen_9 VARCHAR(255),
    abschlussdiagnosen_10 VARCHAR(255),
    abschlussdiagnosen_11 VARCHAR(255),
    abschlussdiagnosen_12 VARCHAR(255),
    abschlussdiagnosen_13 VARCHAR(255),
    abschlussdiagnosen_14 VARCHAR(255),
    abschlussdiagnosen_15 VARCHAR(255),
    abschlussdiagnosen_16 VARCHAR(255),
    abschlussdiagnosen_17 VARCHAR(255),
    abschlussdiagnosen_18 VARCHAR(255),
    abschlussdiagnosen_19 VARCHAR(255),
    abschlussdiagnosen_20 VARCHAR(255),

    therapie_complete SMALLINT,
    anfangsphase1_complete SMALLINT,
    anfangsphase2_complete SMALLINT,
    therapieverauf1_complete SMALLINT,
    therapieverauf2_complete SMALLINT,
    abschlussphase_complete SMALLINT,
    therapieende_complete SMALLINT,
    complete BOOLEAN,

    anfangsphase_symptomatik_erfasst SMALLINT,
    anfangsphase_biographische_erfasst SMALLINT,
    anfangsphase_komorbiditaten_psychische SMALLINT,
    anfangsphase_komorbiditaten_somatische SMALLINT,
    anfangsphase_medikamentenanamnese_erfasst SMALLINT,
    anfangsphase_behandlungsgeschichte_erfasst SMALLINT,
    anfangsphase_einschrankungen_funktionale SMALLINT,
    anfangsphase_gesundheitsbezogene_erfasst SMALLINT,
    anfangsphase_substanzmissbrauch_vorliegt SMALLINT,
    anfangsphase_suizidalitat_vorliegt SMALLINT,
    anfangsphase_therapiemotivation_abgeklart SMALLINT,
    anfangsphase_passung_abgeklart SMALLINT,
    anfangsphase_diagnostik_durchgefuhrt SMALLINT,

    anfangsphase_psychodiagnostisches_testverfahren INTEGER,
    anfangsphase_standardisiertes_testverfahren INTEGER,
    anfangsphase_standardisiertes_testverfahren_datum_durchfuhrung TIMESTAMPTZ,
    anfangsphase_grund_kein_psychodiagnostisches_testverfahren INTEGER,
    anfangsphase_psychometrisches_testverfahren INTEGER,
    anfangsphase_psychometrisches_testverfahren_datum_durchfuhrung TIMESTAMPTZ,
    anfangsphase_standardisiertes_klinisches_interview INTEGER,
    anfangsphase_standard_klinisches_interview_datum_durchfuhrung TIMESTAMPTZ,
    anfangsphase_grund_kein_standardisiertes_klinisches_interview INTEGER,
    anfangsphase_therapieziele_anfangsphase INTEGER,
    anfangsphase_patienten_therapieziele_dokumentiert INTEGER,

    thp_verlf_dimensionen_uberpruft SMALLINT,
    thp_verlf_dimensionen_uberpruft_datum TIMESTAMPTZ,
    thp_verlf_therapieziele_uberpruft SMALLINT,
    thp_verlf_therapieziele_uberpruft_datum TIMESTAMPTZ,
    thp_verlf_therapieziele_angepasst SMALLINT,
    thp_verlf_therapieziele_angepasst_datum TIMESTAMPTZ,
    thp_verlf_sychodiagnostischestest_durchgefuhrt SMALLINT,
    thp_verlf_standardisiertestest_durchgefuhrt SMALLINT,
    thp_verlf_standardisiertestest_durchgefuhrt_datum TIMESTAMPTZ,
    thp_verlf_grund_kein_standardisiertestest_durchgefuhrt INTEGER,
    thp_verlf_psychometrischestest_durchgefuhrt SMALLINT,
    thp_verlf_psychometrischestest_durchgefuhrt_datum TIMESTAMPTZ,
    thp_verlf_standard_klinisches_interview_durch SMALLINT,
    thp_verlf_standard_klinisches_interview_durch_datum TIMESTAMPTZ,
    thp_verlf_grund_kein_standard_klinisches_interview_durch INTEGER,

    thp_verlf_andere_arztliche_behandlung SMALLINT,
    thp_verlf_hausarztlich_psychotherapie SMALLINT,
    thp_verlf_austausch_mit_hausarztin SMALLINT,
    thp_verlf_dokumentiert_ergebnis SMALLINT,
    thp_verlf_grund_kein_austausch_statt_hausarztin INTEGER,
    thp_verlf_patient_gemeinsam_behandelt SMALLINT,
    thp_verlf_austausch_facharztin SMALLINT,
    thp_verlf_ergebnis_dokumentiert_gemeinsam SMALLINT,
    thp_verlf_grund_kein_austausch_statt_gemeinsam INTEGER,
    thp_verlf_pat_behand_von_odr_wahr_anderer_klinik SMALLINT,
    thp_verlf_austausch_entsprechenden_klinik SMALLINT,
    thp_verlf_dokumentiert_ergebnis_odr_klinik SMALLINT,
    thp_verlf_grund_kein_austausch_statt_odr_klinik INTEGER,
    thp_verlf_anderen_medikation_mit_psychopharmaka SMALLINT,
    thp_verlf_austausch_mit_verordnenden_arztin SMALLINT,
    thp_verlf_dokumentiert_ergebnis_psychopharmaka SMALLINT,
    thp_verlf_grund_kein_austausch_statt_psychopharmaka INTEGER,
    thp_verlf_nicht_arztliche_therapie_erhalten SMALLINT,
    thp_verlf_austausch_mit_nicht_arztlich_mitbehand SMALLINT,
    thp_verlf_dokumentiert_ergebnis_mitbehand SMALLINT,
    thp_verlf_grund_kein_austausch_statt_mitbehand INTEGER,
    thp_verlf_patient_sozialpsychiatrische_institut SMALLINT,
    thp_verlf_austausch_mit_entsprech_institut SMALLINT,
    thp_verlf_ergebnis_dokument_entsprech_institut SMALLINT,
    thp_verlf_grund_kein_entsprech_institut INTEGER,
    thp_verlf_psychiatrische_hausliche SMALLINT,
    thp_verlf_psychiatrischen_hausliche_krankenpfleg SMALLINT,
    thp_verlf_ergebnis_dokument_hausliche_krankenpfleg SMALLINT,
    thp_verlf_grund_kein_ergebnis_dokumentiert INTEGER,

    abschluss_pat_indiv_therap_verlf SMALLINT,
    abschluss_indiv_behand_relev SMALLINT,
    abschluss_indiv_behand_relev_datum TIMESTAMPTZ,
    abschluss_grund_pat_indiv_therap INTEGER,
    abschluss_pat_indiv_therap_erreicht SMALLINT,
    abschluss_pat_indiv_therap_erreicht_datum TIMESTAMPTZ,
    abschluss_sofern_pat_therap_angepasst SMALLINT,
    abschluss_sofern_pat_therap_angepasst_datum TIMESTAMPTZ,
    abschluss_individ_behand_notwend_ansch SMALLINT,
    abschluss_erf_psypeut_gesprch SMALLINT,
    abschluss_erf_ansch_rezidivprophylaxe SMALLINT,
    abschluss_erf_ansch_weiterbehand_fach SMALLINT,
    abschluss_erf_ansch_nichtarzt_ehandelnde SMALLINT,
    abschluss_erf_ansch_vers_sozialpsy SMALLINT,
    abschluss_erf_ansch_stat_leistbring SMALLINT,
    abschluss_erf_uberpruf_pat_indiv_therap_datum TIMESTAMPTZ,
    ausschluss VARCHAR(10),

    enddatum_richtlinientherapie TIMESTAMPTZ,
    grund_beendigung_dieser_richttherapie INTEGER,
    erhebung_indiv_behand_dimen_durch SMALLINT,
    erhebung_indiv_behand_dimen_durch_datum TIMESTAMPTZ,
    erhebung_inwieweit_pat_indiv_therap SMALLINT,
    erhebung_inwieweit_pat_indiv_therap_datum TIMESTAMPTZ,

    sys_created TIMESTAMPTZ NOT NULL,
    sys_updated TIMESTAMPTZ,
    sys_deleted TIMESTAMPTZ,
    sys_user BIGINT CHECK (sys_user >= 0),
    sys_owner BIGINT CHECK (sys_owner >= 0),
    sys_version BIGINT CHECK (sys_version >= 0),
    sys_option BIGINT CHECK (sys_option >= 0),
    sys_visible BOOLEAN,
    behandlung_kinder_jugend BOOLEAN,

    CONSTRAINT fk_documentations_patient_id FOREIGN KEY (patient_id) REFERENCES patients(id) ON DELETE SET NULL,
    CONSTRAINT fk_documentations_psychotherapeut_id FOREIGN KEY (psychotherapeut_id) REFERENCES doctors(id) ON DELETE SET NULL
);

--
-- Table backup
-- Not used by the program; the backup settings live in the local settings file.
--
CREATE TABLE backup (
    id SERIAL PRIMARY KEY,
    dauer INTEGER,
    verzeichnis VARCHAR(255)
);

--
-- Table documentation_comments
-- Free-text comments on single fields of a documentation case; they go
-- together with their case.
--
CREATE TABLE documentation_comments (
    id SERIAL PRIMARY KEY,
    documentation_id INTEGER REFERENCES documentations(id) ON DELETE CASCADE,
    documentation_field VARCHAR(255),
    comment TEXT,
    sys_created TIMESTAMPTZ NOT NULL,
    sys_updated TIMESTAMPTZ,
    CONSTRAINT fk_documentationcomment_comment_id FOREIGN KEY (documentation_id) REFERENCES documentations(id) ON DELETE CASCADE
);

--
-- Seed: the software identification.
--
INSERT INTO software_data (software_name, software_version, software_release, iqtig_spec_version)
VALUES ('TARV', '1.01', '2024-08-28', '2025 V04');

--
-- Seed: the statutory health insurers (IK number, name). The list keeps
-- 105998018 twice and "AOK Rheinland-Pfalz/Saarland" twice, as published.
--
INSERT INTO insurances (kassen_nr, krankenkasse, system, sys_created, sys_updated) VALUES
    ('108018007', U&'AOK Baden-W\00FCrttemberg', true, NOW(), NOW()),
    ('108310400', 'AOK Bayern', true, NOW(), NOW()),
    ('103119199', 'AOK Bremen / Bremerhaven', true, NOW(), NOW()),
    ('105313145', 'AOK Hessen', true, NOW(), NOW()),
    ('102114819', 'AOK Niedersachsen', true, NOW(), NOW()),
    ('109519005', 'AOK Nordost (AOK Berlin)', true, NOW(), NOW()),
    ('100696012', 'AOK Nordost (AOK Brandenburg)', true, NOW(), NOW()),
    ('100395611', 'AOK Nordost (AOK Mecklenburg-Vorpommern)', true, NOW(), NOW()),
    ('101317004', 'AOK NordWest (AOK Schleswig-Holstein)', true, NOW(), NOW()),
    ('103411401', 'AOK NordWest (AOK Westfalen-Lippe)', true, NOW(), NOW()),
    ('101519213', 'AOK Rheinland/Hamburg (AOK Hamburg)', true, NOW(), NOW()),
    ('104212505', 'AOK Rheinland/Hamburg (AOK Rheinland)', true, NOW(), NOW()),
    ('107299005', 'AOK PLUS (Sachsen)', true, NOW(), NOW()),
    ('105998018', U&'AOK PLUS (Th\00FCringen)', true, NOW(), NOW()),
    ('105998018', 'AOK Sachsen-Anhalt', true, NOW(), NOW()),
    ('108534160', 'Audi BKK', true, NOW(), NOW()),
    ('108837428', 'Audi BKK (Ost)', true, NOW(), NOW()),
    ('103121013', 'atlas BKK ahlmann', true, NOW(), NOW()),
    ('103725342', 'Bertelsmann BKK', true, NOW(), NOW()),
    ('107536171', 'BKK Aesculap', true, NOW(), NOW()),
    ('104224634', 'BKK Deutsche Bank AG', true, NOW(), NOW()),
    ('107835071', 'BKK Groz-Beckert', true, NOW(), NOW()),
    ('105230076', 'BKK Merck', true, NOW(), NOW()),
    ('108031424', 'BKK Voralb HELLER*LEUZE*TRAUB', true, NOW(), NOW()),
    ('108030775', 'Daimler BKK', true, NOW(), NOW()),
    ('108038078', 'Daimler BKK (Ost)', true, NOW(), NOW()),
    ('101570104', 'HEK', true, NOW(), NOW()),
    ('101202961', 'IKK gesund plus', true, NOW(), NOW()),
    ('101300129', 'IKK Nord', true, NOW(), NOW()),
    ('100202549', 'IKK Nord (Ost)', true, NOW(), NOW()),
    ('102171012', U&'Kaufm\00E4nnische Krankenkasse KKH', true, NOW(), NOW()),
    ('109905003', 'Knappschaft', true, NOW(), NOW()),
    ('105330168', 'Salus BKK', true, NOW(), NOW()),
    ('105321269', 'Salus BKK (Ost)', true, NOW(), NOW()),
    ('101320032', 'SECURVITA Krankenkasse', true, NOW(), NOW()),
    ('101320942', 'SECURVITA Krankenkasse (Ost)', true, NOW(), NOW()),
    ('103525567', 'Siemag BKK', true, NOW(), NOW()),
    ('101575519', 'Techniker Krankenkasse', true, NOW(), NOW()),
    ('107836243', 'Wieland BKK', true, NOW(), NOW()),
    ('104127692', 'actimonda Krankenkasse', true, NOW(), NOW()),
    ('107310373', 'AOK Rheinland-Pfalz/Saarland', true, NOW(), NOW()),
    ('109319309', 'AOK Rheinland-Pfalz/Saarland', true, NOW(), NOW()),
    ('109938503', 'BAHN-BKK', true, NOW(), NOW()),
    ('109920569', 'BAHN-BKK (Ost)', true, NOW(), NOW()),
    ('108833355', 'BKK Akzo-Nobel', true, NOW(), NOW()),
    ('109028524', 'BMW BKK', true, NOW(), NOW()),
    ('103724294', 'BKK Diakonie', true, NOW(), NOW()),
    ('103729701', 'BKK Diakonie (Ost)', true, NOW(), NOW()),
    ('103724249', U&'BKK_D\00FCrkoppAdler', true, NOW(), NOW()),
    ('109033393', 'BKK Faber-Castell & Partner', true, NOW(), NOW()),
    ('103121137', 'BKK firmus', true, NOW(), NOW()),
    ('102529638', 'BKK firmus (Ost)', true, NOW(), NOW()),
    ('107036370', 'BKK Freudenberg', true, NOW(), NOW()),
    ('103791489', 'BKK Gildemeister Seidensticker', true, NOW(), NOW()),
    ('103725547', 'BKK HMR', true, NOW(), NOW()),
    ('103736722', 'BKK HMR (Ost)', true, NOW(), NOW()),
    ('108833674', 'BKK KBA', true, NOW(), NOW()),
    ('108831386', 'BKK KBA (Ost)', true, NOW(), NOW()),
    ('108934142', 'BKK Krones', true, NOW(), NOW()),
    ('105830517', 'BKK Linde', true, NOW(), NOW()),
    ('105821242', 'BKK Linde (Ost)', true, NOW(), NOW()),
    ('108036145', 'BKK MAHLE', true, NOW(), NOW()),
    ('103726081', 'BKK Melitta Plus', true, NOW(), NOW()),
    ('103725364', 'BKK Miele', true, NOW(), NOW()),
    ('101931440', 'BKK Public', true, NOW(), NOW()),
    ('105723301', 'BKK PwC', true, NOW(), NOW()),
    ('102131240', 'BKK RWE', true, NOW(), NOW()),
    ('101922757', 'BKK Salzgitter', true, NOW(), NOW()),
    ('102031410', 'BKK Technoform', true, NOW(), NOW()),
    ('102137985', 'BKK TUI', true, NOW(), NOW()),
    ('107832012', 'BKK Verbundplus', true, NOW(), NOW()),
    ('108036577', U&'BKK W\00FCrth', true, NOW(), NOW()),
    ('107829563', 'BKK ZF & Partner', true, NOW(), NOW()),
    ('107829574', 'BKK ZF & Partner (Ost)', true, NOW(), NOW()),
    ('108023388', 'Bosch BKK', true, NOW(), NOW()),
    ('100820488', 'Brandenburgische BKK', true, NOW(), NOW()),
    ('101566745', 'DAK-Gesundheit', true, NOW(), NOW()),
    ('102129930', 'energie-BKK', true, NOW(), NOW()),
    ('105732324', 'Ernst & Young BKK', true, NOW(), NOW()),
    ('103170002', 'hkk', true, NOW(), NOW()),
    ('100602360', 'IKK Brandenburg und Berlin', true, NOW(), NOW()),
    ('108001963', 'IKK classic', true, NOW(), NOW()),
    ('109303301', U&'IKK S\00FCdwest', true, NOW(), NOW()),
    ('107835743', 'Metzinger BKK', true, NOW(), NOW()),
    ('108035612', 'mhplus Betriebskrankenkasse', true, NOW(), NOW()),
    ('106492393', 'pronova BKK', true, NOW(), NOW()),
    ('102522653', 'pronova BKK (Ost)', true, NOW(), NOW()),
    ('105823040', 'R+V BKK', true, NOW(), NOW()),
    ('105823051', 'R+V BKK (Ost)', true, NOW(), NOW()),
    ('105928809', U&'TBK Th\00FCringer Betriebskrankenkasse', true, NOW(), NOW()),
    ('108036441', 'WMF BKK', true, NOW(), NOW()),
    ('104940005', 'BARMER', true, NOW(), NOW()),
    ('103501080', 'BIG direkt gesund', true, NOW(), NOW()),
    ('104229606', 'BIG direkt gesund (DAS West)', true, NOW(), NOW()),
    ('104229582', 'BIG direkt gesund (DAS Ost)', true, NOW(), NOW()),
    ('104227169', 'BIG direkt gesund (BAGEL)', true, NOW(), NOW()),
    ('102122660', 'BKK24', true, NOW(), NOW()),
    ('102732316', 'BKK24 (Ost)', true, NOW(), NOW()),
    ('103525909', U&'BKK Achenbach Buschh\00FCtten', true, NOW(), NOW()),
    ('108029306', 'BKK advita', true, NOW(), NOW()),
    ('108031297', 'BKK advita (Ost)', true, NOW(), NOW()),
    ('104926702', 'BKK Die Bergische Krankenkasse', true, NOW(), NOW()),
    ('105530422', 'BKK B. Braun', true, NOW(), NOW()),
    ('109132678', 'BKK der Stadt Augsburg', true, NOW(), NOW()),
    ('102122557', 'BKK exklusiv', true, NOW(), NOW()),
    ('104125509', 'BKK EUREGIO', true, NOW(), NOW()),
    ('105530364', 'BKK HENSCHEL Plus', true, NOW(), NOW()),
    ('105530331', 'BKK Herkules', true, NOW(), NOW()),
    ('108591499', 'BKK ProVita', true, NOW(), NOW()),
    ('108591503', 'BKK ProVita (Ost)', true, NOW(), NOW()),
    ('101520078', 'BKK Mobil Oil', true, NOW(), NOW()),
    ('102192471', 'BKK Mobil Oil (Ost)', true, NOW(), NOW()),
    ('107835333', 'BKK MTU Friedrichshafen', true, NOW(), NOW()),
    ('106431652', 'BKK Pfalz', true, NOW(), NOW()),
    ('106437453', 'BKK Pfalz (Ost)', true, NOW(), NOW()),
    ('109723913', 'BKK VBU', true, NOW(), NOW()),
    ('109737010', 'BKK VBU (Ost)', true, NOW(), NOW()),
    ('103526615', 'BKK VDN', true, NOW(), NOW()),
    ('103532065', 'BKK VDN (Ost)', true, NOW(), NOW()),
    ('105530126', 'BKK Werra-Meissner', true, NOW(), NOW()),
    ('105734543', 'BKK Wirtschaft & Finanzen', true, NOW(), NOW()),
    ('105792123', 'BKK Wirtschaft & Finanzen (Ost)', true, NOW(), NOW()),
    ('103523440', 'Die Continentale BKK', true, NOW(), NOW()),
    ('107536262', 'Die Schwenninger Krankenkasse', true, NOW(), NOW()),
    ('107538890', 'Die Schwenninger Krankenkasse (Ost)', true, NOW(), NOW()),
    ('103724238', 'Heimat Krankenkasse', true, NOW(), NOW()),
    ('103723896', 'Heimat Krankenkasse (Ost)', true, NOW(), NOW()),
    ('104491707', 'NOVITAS BKK', true, NOW(), NOW()),
    ('104491718', 'NOVITAS BKK (Ost)', true, NOW(), NOW()),
    ('108433248', 'SBK (Siemens BKK)', true, NOW(), NOW()),
    ('108833505', 'SKD BKK', true, NOW(), NOW()),
    ('106936311', U&'S\00FCdzucker BKK', true, NOW(), NOW()),
    ('106928388', U&'S\00FCdzucker BKK (Ost)', true, NOW(), NOW()),
    ('104526376', 'Viactiv Krankenkasse', true, NOW(), NOW());
