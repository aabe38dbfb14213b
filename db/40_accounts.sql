-- Accounts: kem, the terminal's, may only run pr_k_zad_barcode; kem_test owns tovan_test and reads tovan.
-- Passwords and grants are re-applied on every load, and revoking first drops anything granted by hand.

CREATE USER IF NOT EXISTS 'kem'@'127.0.0.1';
CREATE USER IF NOT EXISTS 'kem'@'localhost';
ALTER USER 'kem'@'127.0.0.1' IDENTIFIED BY 'trewopinu$%';
ALTER USER 'kem'@'localhost' IDENTIFIED BY 'trewopinu$%';
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'kem'@'127.0.0.1', 'kem'@'localhost';
GRANT EXECUTE ON PROCEDURE tovan.pr_k_zad_barcode TO 'kem'@'127.0.0.1', 'kem'@'localhost';

CREATE USER IF NOT EXISTS 'kem_test'@'127.0.0.1';
CREATE USER IF NOT EXISTS 'kem_test'@'localhost';
ALTER USER 'kem_test'@'127.0.0.1' IDENTIFIED BY 'kem_test_pw';
ALTER USER 'kem_test'@'localhost' IDENTIFIED BY 'kem_test_pw';
REVOKE ALL PRIVILEGES, GRANT OPTION FROM 'kem_test'@'127.0.0.1', 'kem_test'@'localhost';
GRANT ALL ON tovan_test.* TO 'kem_test'@'127.0.0.1', 'kem_test'@'localhost';
GRANT SELECT ON tovan.* TO 'kem_test'@'127.0.0.1', 'kem_test'@'localhost';
