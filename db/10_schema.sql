-- Demo plant database tovan: people, operations, tasks, registration dialogues, work-time registrations, call log; empty tovan_test.
-- Loaded on every server start: nothing here may drop or overwrite demo state.
-- Codes are MEDIUMTEXT with a binary collation: any scanned text must fit and match only itself.

CREATE DATABASE IF NOT EXISTS tovan CHARACTER SET utf8mb4 COLLATE utf8mb4_polish_ci;
CREATE DATABASE IF NOT EXISTS tovan_test CHARACTER SET utf8mb4 COLLATE utf8mb4_polish_ci;

USE tovan;

CREATE TABLE IF NOT EXISTS osoby (
  id              INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  nazwisko_imiona VARCHAR(150) NOT NULL,
  nr_ewidencyjny  VARCHAR(10)  NOT NULL,
  kod             MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  UNIQUE KEY uq_osoby_nr (nr_ewidencyjny),
  UNIQUE KEY uq_osoby_kod (kod)
) ENGINE = InnoDB;

CREATE TABLE IF NOT EXISTS operacje (
  id    INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  kod   MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  nazwa VARCHAR(150) NOT NULL,
  UNIQUE KEY uq_operacje_kod (kod)
) ENGINE = InnoDB;

CREATE TABLE IF NOT EXISTS zadania (
  id    INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  kod   MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  tytul VARCHAR(150) NOT NULL,
  UNIQUE KEY uq_zadania_kod (kod)
) ENGINE = InnoDB;

-- One row per session's dialogue; the id lives in the session, so it survives neither a reconnect nor a server restart.
CREATE TABLE IF NOT EXISTS dialogi (
  id             CHAR(36) CHARACTER SET ascii NOT NULL PRIMARY KEY,
  kod_pick       MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  kod_zadania    MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  tytul          VARCHAR(150) NOT NULL DEFAULT '',
  komunikat      MEDIUMTEXT NOT NULL DEFAULT '',
  typ_komunikatu VARCHAR(10) NOT NULL DEFAULT '',
  utworzono      DATETIME(3) NOT NULL,
  zmieniono      DATETIME(3) NOT NULL
) ENGINE = InnoDB;

-- The auto-increment id keeps the order in which people were added.
CREATE TABLE IF NOT EXISTS dialogi_osoby (
  id        BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  dialog_id CHAR(36) CHARACTER SET ascii NOT NULL,
  osoba_id  INT UNSIGNED NOT NULL,
  UNIQUE KEY uq_dialogi_osoby (dialog_id, osoba_id),
  CONSTRAINT fk_dialogi_osoby_dialog FOREIGN KEY (dialog_id) REFERENCES dialogi (id) ON DELETE CASCADE,
  CONSTRAINT fk_dialogi_osoby_osoba FOREIGN KEY (osoba_id) REFERENCES osoby (id) ON DELETE CASCADE
) ENGINE = InnoDB;

-- History is kept, so no link to the dialogue, which is deleted on the next DLG.Init.
CREATE TABLE IF NOT EXISTS rejestracje (
  id          BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  osoba_id    INT UNSIGNED NOT NULL,
  kod_zadania MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  kod_pick    MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,
  rodzaj      ENUM('start', 'stop') NOT NULL,
  czas        DATETIME(3) NOT NULL,
  dialog_id   CHAR(36) CHARACTER SET ascii NOT NULL,
  KEY ix_rejestracje_osoba (osoba_id, id),
  CONSTRAINT fk_rejestracje_osoba FOREIGN KEY (osoba_id) REFERENCES osoby (id)
) ENGINE = InnoDB;

-- Exactly what each call received, NULLs included, so tests can check what a client sent.
CREATE TABLE IF NOT EXISTS dziennik_wywolan (
  id        BIGINT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,
  dialog_id CHAR(36) CHARACTER SET ascii NULL,
  akcja     TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  wartosc   MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  arg3      TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  arg4      TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  czas      DATETIME(3) NOT NULL,
  KEY ix_dziennik_dialog (dialog_id, id)
) ENGINE = InnoDB;

-- Lookups a plant needs beside the unique checks above, which cannot serve a search (a long text's
-- unique key is a hash the optimizer does not use): a code to its person, operation or task, and a
-- person's last registration on a task.
CREATE INDEX IF NOT EXISTS ix_osoby_kod ON osoby (kod(100));
CREATE INDEX IF NOT EXISTS ix_operacje_kod ON operacje (kod(100));
CREATE INDEX IF NOT EXISTS ix_zadania_kod ON zadania (kod(100));
CREATE INDEX IF NOT EXISTS ix_rejestracje_osoba_zadanie ON rejestracje (osoba_id, kod_zadania(100), id);
