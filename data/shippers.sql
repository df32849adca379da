-- The sample database: a Shippers table of made-up Brazilian carriers.
PRAGMA journal_mode = DELETE;
BEGIN;
CREATE TABLE "Shippers" (
    "ShipperID"   INTEGER PRIMARY KEY AUTOINCREMENT,
    "CompanyName" VARCHAR(40) NOT NULL,
    "Phone"       VARCHAR(24)
);
INSERT INTO "Shippers" ("CompanyName", "Phone") VALUES
    ('Transportes Ipê Amarelo', '(11) 3456-7821'),
    ('Rápido Serra Azul', '(31) 2987-4410'),
    ('Cargas Vento Sul', '(51) 3321-0958'),
    ('Expresso Maré Alta', '(71) 3012-6674'),
    ('Logística Cerrado Vivo', '(61) 3544-2390'),
    ('Entregas Beija-Flor', '(21) 2678-1135');
COMMIT;
