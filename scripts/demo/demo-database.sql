-- The demo's MariaDB data: customers, their orders and order lines, and a log
-- that the closing statements of the demo definitions write to.
SET NAMES utf8mb4;
DROP TABLE IF EXISTS export_log, order_lines, orders, customers;

CREATE TABLE customers (
  id INT PRIMARY KEY,
  name VARCHAR(60) NOT NULL,
  city VARCHAR(40),
  region CHAR(2),
  balance DECIMAL(12,2),
  vip TINYINT(1) NOT NULL DEFAULT 0,
  since DATE,
  last_order DATETIME NULL,
  note TEXT NULL
) DEFAULT CHARSET=latin1;

INSERT INTO customers VALUES
 (1, 'Müller Bäckerei', 'Köln', 'NW', 1250.50, 1, '2019-03-01', '2026-12-14 09:30:00', NULL),
 (2, 'Renée Fleurs', 'Lyon', 'AR', 0.00, 0, '2021-07-15', '2026-12-01 00:00:00', 'pays by transfer'),
 (3, 'Harbour Supplies', 'Hull', 'YH', -75.25, 0, '2020-11-30', NULL, NULL),
 (4, 'Nordlicht GmbH', 'Hamburg', 'HH', 98000.00, 1, '2018-01-09', '2026-12-15 17:45:10', 'key account'),
 (5, 'Café São Jorge', 'Porto', 'PT', 12.75, 0, '2023-05-20', '2026-11-28 08:05:00', NULL);

CREATE TABLE orders (
  id INT PRIMARY KEY,
  customer_id INT NOT NULL,
  ordered DATETIME NOT NULL,
  amount DECIMAL(12,2) NOT NULL,
  delivered TINYINT(1) NOT NULL DEFAULT 0
) DEFAULT CHARSET=latin1;

INSERT INTO orders VALUES
 (101, 1, '2026-12-14 09:30:00', 310.20, 0),
 (102, 2, '2026-12-01 00:00:00', 89.90, 0),
 (103, 4, '2026-12-15 17:45:10', 12500.00, 0),
 (104, 1, '2026-12-15 08:00:00', 42.00, 0),
 (105, 5, '2026-11-28 08:05:00', 7.50, 0),
 (106, 4, '2026-12-16 06:00:00', 1999.99, 0);

CREATE TABLE order_lines (
  order_id INT NOT NULL,
  line_no INT NOT NULL,
  item VARCHAR(40) NOT NULL,
  qty INT NOT NULL,
  price DECIMAL(10,2) NOT NULL,
  PRIMARY KEY (order_id, line_no)
) DEFAULT CHARSET=latin1;

INSERT INTO order_lines VALUES
 (101, 1, 'Flour 25 kg', 4, 38.55), (101, 2, 'Yeast 500 g', 10, 15.60),
 (102, 1, 'Ribbon, red', 3, 29.97),
 (103, 1, 'Pallet rack', 5, 2500.00),
 (104, 1, 'Sugar 10 kg', 2, 21.00),
 (105, 1, 'Espresso beans', 1, 7.50),
 (106, 1, 'Label printer', 1, 1999.99);

CREATE TABLE export_log (
  id INT AUTO_INCREMENT PRIMARY KEY,
  definition VARCHAR(40) NOT NULL,
  detail VARCHAR(80),
  exported_at DATETIME NOT NULL
) DEFAULT CHARSET=latin1;
