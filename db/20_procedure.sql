-- The terminal's stored procedure tovan.pr_k_zad_barcode, its two helpers, and the locked account they run as.
-- Callers get EXECUTE only; the routines run as tovan_owner, which nobody can log in as.

CREATE USER IF NOT EXISTS 'tovan_owner'@'localhost' ACCOUNT LOCK;
ALTER USER 'tovan_owner'@'localhost' ACCOUNT LOCK;
GRANT ALL ON tovan.* TO 'tovan_owner'@'localhost';

USE tovan;

DELIMITER //

CREATE OR REPLACE DEFINER = 'tovan_owner'@'localhost' PROCEDURE pr_dlg_wyczysc(
  IN p_dialog CHAR(36) CHARACTER SET ascii)
  MODIFIES SQL DATA
  SQL SECURITY DEFINER
BEGIN
  DELETE FROM dialogi_osoby WHERE dialog_id = p_dialog;
  UPDATE dialogi
     SET kod_pick = '', kod_zadania = '', tytul = '', komunikat = '', typ_komunikatu = '', zmieniono = NOW(3)
   WHERE id = p_dialog;
END//

CREATE OR REPLACE DEFINER = 'tovan_owner'@'localhost' PROCEDURE pr_dlg_kod(
  IN p_dialog CHAR(36) CHARACTER SET ascii,
  IN p_kod MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin)
  MODIFIES SQL DATA
  SQL SECURITY DEFINER
BEGIN
  DECLARE v_komunikat MEDIUMTEXT CHARACTER SET utf8mb4 DEFAULT '';
  DECLARE v_typ VARCHAR(10) DEFAULT '';
  DECLARE v_zadanie MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT '';
  DECLARE v_pick MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT '';
  DECLARE v_osoba INT UNSIGNED;
  DECLARE v_osob INT DEFAULT 0;
  DECLARE v_start INT DEFAULT 0;
  DECLARE v_stop INT DEFAULT 0;
  DECLARE v_tytul VARCHAR(150);
  DECLARE v_czas DATETIME(3) DEFAULT NOW(3);

  -- SET ... = (SELECT ...) rather than SELECT ... INTO: a missing row must not raise a "no data" warning.
  SET v_komunikat = (SELECT komunikat FROM dialogi WHERE id = p_dialog);
  SET v_typ = (SELECT typ_komunikatu FROM dialogi WHERE id = p_dialog);
  SET v_zadanie = (SELECT kod_zadania FROM dialogi WHERE id = p_dialog);
  SET v_pick = (SELECT kod_pick FROM dialogi WHERE id = p_dialog);

  -- A registration confirmation in the title lasts until the next code.
  UPDATE dialogi
     SET komunikat = '', typ_komunikatu = '', tytul = IF(kod_zadania = '', '', tytul), zmieniono = NOW(3)
   WHERE id = p_dialog;

  IF p_kod IS NULL OR p_kod = '' THEN
    UPDATE dialogi SET komunikat = 'Pusty kod.', typ_komunikatu = 'BLAD' WHERE id = p_dialog;

  ELSEIF p_kod = '<OK>' THEN
    SET v_osob = (SELECT COUNT(*) FROM dialogi_osoby WHERE dialog_id = p_dialog);
    IF v_zadanie = '' OR v_osob = 0 THEN
      UPDATE dialogi
         SET komunikat = CASE
                           WHEN v_zadanie = '' AND v_osob = 0 THEN 'Brak zadania i osób.'
                           WHEN v_zadanie = '' THEN 'Brak zadania.'
                           ELSE 'Brak osób.'
                         END,
             typ_komunikatu = 'BLAD'
       WHERE id = p_dialog;
    ELSE
      -- A person's last registration on the task decides: open (start) is closed, anything else is opened.
      -- Reading it locks it, so terminals confirming the same people at once take them in one order,
      -- by person, and wait for each other instead of deadlocking.
      FOR o IN (SELECT osoba_id FROM dialogi_osoby WHERE dialog_id = p_dialog ORDER BY osoba_id) DO
        IF (SELECT r.rodzaj FROM rejestracje r
             WHERE r.osoba_id = o.osoba_id AND r.kod_zadania = v_zadanie
             ORDER BY r.id DESC LIMIT 1) <=> 'start' THEN
          INSERT INTO rejestracje (osoba_id, kod_zadania, kod_pick, rodzaj, czas, dialog_id)
          VALUES (o.osoba_id, v_zadanie, v_pick, 'stop', v_czas, p_dialog);
          SET v_stop = v_stop + 1;
        ELSE
          INSERT INTO rejestracje (osoba_id, kod_zadania, kod_pick, rodzaj, czas, dialog_id)
          VALUES (o.osoba_id, v_zadanie, v_pick, 'start', v_czas, p_dialog);
          SET v_start = v_start + 1;
        END IF;
      END FOR;
      CALL pr_dlg_wyczysc(p_dialog);
      -- The message stays empty: the terminal cancels whenever <OK> leaves one.
      UPDATE dialogi
         SET tytul = CONCAT('Zarejestrowano: start ', v_start, ', stop ', v_stop)
       WHERE id = p_dialog;
    END IF;

  ELSEIF p_kod = '<Anuluj>' THEN
    CALL pr_dlg_wyczysc(p_dialog);
    -- Cancelling after an error says why; cancelling again keeps that note instead of stacking prefixes.
    IF v_komunikat <> '' THEN
      UPDATE dialogi
         SET komunikat = IF(v_typ = 'INFO', v_komunikat,
                            CONCAT('Anulowano – ', LOWER(LEFT(v_komunikat, 1)), SUBSTRING(v_komunikat, 2))),
             typ_komunikatu = 'INFO'
       WHERE id = p_dialog;
    END IF;

  ELSE
    SET v_osoba = (SELECT id FROM osoby WHERE kod = p_kod);
    IF v_osoba IS NOT NULL THEN
      -- A plain insert: INSERT ... SELECT would lock the whole table's auto-increment counter.
      IF NOT EXISTS (SELECT 1 FROM dialogi_osoby WHERE dialog_id = p_dialog AND osoba_id = v_osoba) THEN
        INSERT INTO dialogi_osoby (dialog_id, osoba_id) VALUES (p_dialog, v_osoba);
      END IF;
    ELSEIF EXISTS (SELECT 1 FROM operacje WHERE kod = p_kod) THEN
      UPDATE dialogi SET kod_pick = p_kod WHERE id = p_dialog;
    ELSEIF EXISTS (SELECT 1 FROM zadania WHERE kod = p_kod) THEN
      SET v_tytul = (SELECT tytul FROM zadania WHERE kod = p_kod);
      UPDATE dialogi SET kod_zadania = p_kod, tytul = v_tytul WHERE id = p_dialog;
    ELSE
      UPDATE dialogi
         SET komunikat = CONCAT('Nieznany kod: „', p_kod, '”.'), typ_komunikatu = 'BLAD'
       WHERE id = p_dialog;
    END IF;
  END IF;
END//

CREATE OR REPLACE DEFINER = 'tovan_owner'@'localhost' PROCEDURE pr_k_zad_barcode(
  IN p_akcja TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin,
  IN p_wartosc MEDIUMTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin,
  IN p_arg3 TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin,
  IN p_arg4 TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin)
  MODIFIES SQL DATA
  SQL SECURITY DEFINER
BEGIN
  -- The dialogue is keyed by a session variable, not CONNECTION_ID(): connection ids repeat after a restart.
  DECLARE v_id CHAR(36) CHARACTER SET ascii DEFAULT @tovan_dlg_id;
  DECLARE v_blad VARCHAR(300);
  -- One transaction per call: a call happens whole or not at all, and costs one commit (one flush
  -- to disk) instead of one per statement. Read committed takes no gap locks, so terminals
  -- registering the same people at once do not deadlock.
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    RESIGNAL;
  END;
  SET TRANSACTION ISOLATION LEVEL READ COMMITTED;
  START TRANSACTION;

  IF p_akcja <=> 'DLG.Init' OR v_id IS NULL OR NOT EXISTS (SELECT 1 FROM dialogi WHERE id = v_id) THEN
    DELETE FROM dialogi WHERE id = v_id;
    SET v_id = UPPER(UUID());
    INSERT INTO dialogi (id, utworzono, zmieniono) VALUES (v_id, NOW(3), NOW(3));
    SET @tovan_dlg_id = v_id;
  END IF;

  INSERT INTO dziennik_wywolan (dialog_id, akcja, wartosc, arg3, arg4, czas)
  VALUES (v_id, p_akcja, p_wartosc, p_arg3, p_arg4, NOW(3));

  IF p_akcja <=> 'DLG.Init' THEN
    DO 0;
  ELSEIF p_akcja <=> 'DLG.put.code' THEN
    CALL pr_dlg_kod(v_id, p_wartosc);
  ELSEIF p_akcja <=> 'DLG.Select.view.n' THEN
    -- Casts give clients fixed VARCHAR(150) columns whatever their character set.
    SELECT CAST(CONCAT('{', d.id, '}') AS CHAR(38) CHARACTER SET utf8mb4) AS UserGUID,
           CAST(d.kod_pick AS CHAR(150) CHARACTER SET utf8mb4) AS Pick_Code,
           CAST(d.kod_zadania AS CHAR(150) CHARACTER SET utf8mb4) AS K_ZAD_Code,
           CAST(d.tytul AS CHAR(150) CHARACTER SET utf8mb4) AS Title,
           d.komunikat AS Msg,
           CAST(d.typ_komunikatu AS CHAR(150) CHARACTER SET utf8mb4) AS Msg_typ
      FROM dialogi d
     WHERE d.id = v_id;
  ELSEIF p_akcja <=> 'DLG.Select.view.p' THEN
    SELECT CAST(o.nazwisko_imiona AS CHAR(150) CHARACTER SET utf8mb4) AS NazwiskoImiona,
           CAST(o.nr_ewidencyjny AS CHAR(10) CHARACTER SET utf8mb4) AS NrEwidencyjny
      FROM dialogi_osoby d
      JOIN osoby o ON o.id = d.osoba_id
     WHERE d.dialog_id = v_id
     ORDER BY d.id;
  ELSE
    SET v_blad = IF(p_akcja IS NULL, 'pr_k_zad_barcode: brak akcji.',
                    CONCAT('pr_k_zad_barcode: nieznana akcja „', LEFT(p_akcja, 100), '”.'));
    COMMIT; -- the log keeps the refused call
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = v_blad;
  END IF;
  COMMIT;
END//

DELIMITER ;
