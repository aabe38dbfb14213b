-- Demo plant data: operations (OP-...), tasks (ZL/2026/...) and people (P + personnel number).
-- INSERT IGNORE keeps rows a tester has changed; the code prefixes keep the three kinds apart.

USE tovan;

INSERT IGNORE INTO operacje (kod, nazwa) VALUES
  ('OP-CIE', 'cięcie'),
  ('OP-GIE', 'gięcie'),
  ('OP-SPA', 'spawanie'),
  ('OP-SZL', 'szlifowanie'),
  ('OP-ŁĄCZ', 'łączenie śrubowe'),
  ('OP-LAK', 'lakierowanie'),
  ('OP-MON', 'montaż'),
  ('OP-KJ', 'kontrola jakości');

INSERT IGNORE INTO zadania (kod, tytul) VALUES
  ('ZL/2026/0001', 'Rama spawana – seria próbna'),
  ('ZL/2026/0002', 'Wspornik gięty ocynkowany – 40 szt.'),
  ('ZL/2026/0003', 'Obudowa szafy sterowniczej'),
  ('ZL/2026/0004', 'Konstrukcja wsporcza przenośnika taśmowego'),
  ('ZL/2026/0005', 'Poręcze schodowe – malowanie proszkowe'),
  ('ZL/2026/0006', 'Naprawa gwarancyjna – zgłoszenie 17/2026'),
  ('ZL/2026/0007', 'Żuraw słupowy – montaż końcowy');

INSERT IGNORE INTO osoby (nazwisko_imiona, nr_ewidencyjny, kod) VALUES
  ('Żółć Łukasz', '1001', 'P1001'),
  ('Wójcik Małgorzata', '1002', 'P1002'),
  ('Łęcki Ścibor', '1003', 'P1003'),
  ('Nowak Anna Maria', '1004', 'P1004'),
  ('Kowalski Jan', '1005', 'P1005'),
  ('Wiśniewska Zofia', '1006', 'P1006'),
  ('Dąbrowski Grzegorz', '1007', 'P1007'),
  ('Lewandowska Agnieszka', '1008', 'P1008'),
  ('Zieliński Paweł Jerzy', '1009', 'P1009'),
  ('Szymańska Katarzyna', '1010', 'P1010'),
  ('Woźniak Tomasz', '1011', 'P1011'),
  ('Kozłowska Ewa', '1012', 'P1012'),
  ('Jankowski Michał', '1013', 'P1013'),
  ('Mazur Bożena', '1014', 'P1014'),
  ('Krawczyk Piotr', '1015', 'P1015'),
  ('Kaczmarek Jolanta', '1016', 'P1016'),
  ('Grabowski Władysław', '1017', 'P1017'),
  ('Pawłowska Żaneta', '1018', 'P1018');
