-- parameter.db of the demo: the export definitions and the output settings.
-- @EXTRACT@ is replaced by the demo's extract folder (with its trailing "/").
CREATE TABLE query (
  Seq INTEGER, Description CHAR(100), ExtractionMethod CHAR(20), WithFieldName INTEGER,
  FieldDelimeter CHAR(10), FieldName4Filename CHAR(50), FieldName4ZipFileName CHAR(50),
  QueryLoop TEXT, QueryPending TEXT, SetVar1 CHAR(50), SetVar2 CHAR(50), SetVar3 CHAR(50),
  HeaderAndDetail INTEGER, QueryHeader TEXT, QueryDetail TEXT, QueryExecAfter TEXT,
  QueryFooter text, SingleZipFile integer default 0, ExtractEngine varchar(20) default "RAW",
  rtm_filename varchar(100), set_disable integer default 0, set_var_query_bf_pending text);

CREATE TABLE "parameter_tmp" (
  [ExtractPath] CHAR(100),
  [ftp_enable] SMALLINT DEFAULT 0,
  [ftp_host] CHAR(50),
  [ftp_username] CHAR(30),
  [ftp_password] CHAR(30),
  [ftp_changedir] CHAR(30),
  [ftp_portno] INT DEFAULT 21,
  [version_no] INT DEFAULT 1,
  CONSTRAINT [sqlite_autoindex_parameter_1] PRIMARY KEY ([ExtractPath]));
ALTER TABLE parameter_tmp RENAME TO parameter;

INSERT INTO parameter VALUES ('@EXTRACT@', 0, '', '', '', '', 21, 1);

-- One delimited file of all customers, packed into an archive named by the date.
INSERT INTO query (Seq, Description, ExtractionMethod, WithFieldName, FieldDelimeter,
  FieldName4Filename, FieldName4ZipFileName, QueryLoop, QueryPending, HeaderAndDetail,
  QueryExecAfter, ExtractEngine)
VALUES (1, 'Customers, one file, zipped', 'Single', 1, 'TAB', 'fname', 'zname', '',
  'SELECT id, name, city, region, balance, vip, since, last_order, note,
  ''customers.txt'' AS fname, CONCAT(''customers_'', DATE_FORMAT(CURDATE(), ''%Y%m%d'')) AS zname
FROM customers ORDER BY id', 0,
  'INSERT INTO export_log (definition, detail, exported_at) VALUES (''customers'', ''single file'', NOW())',
  'RAW');

-- Three batches of orders: the loop query repeats the export, the before-script
-- counts the batch, and the closing statements mark the batch as delivered.
INSERT INTO query (Seq, Description, ExtractionMethod, WithFieldName, FieldDelimeter,
  FieldName4Filename, FieldName4ZipFileName, QueryLoop, set_var_query_bf_pending, QueryPending,
  HeaderAndDetail, QueryExecAfter, ExtractEngine)
VALUES (2, 'Orders in three batches (loop)', 'Single', 1, ';', 'fname', '',
  'SELECT 1 AS batch UNION ALL SELECT 2 UNION ALL SELECT 3',
  'SET @batch := IFNULL(@batch, 0) + 1;',
  'SELECT o.id, o.customer_id, o.ordered, o.amount, CONCAT(''orders_batch'', @batch, ''.csv'') AS fname
FROM orders o WHERE MOD(o.id, 3) = @batch - 1 ORDER BY o.id', 0,
  'UPDATE orders SET delivered = 1 WHERE MOD(id, 3) = @batch - 1;
INSERT INTO export_log (definition, detail, exported_at) VALUES (''orders'', CONCAT(''batch '', @batch), NOW())',
  'RAW');

-- Every order with its lines in one file: per order a header line, its order lines
-- and a footer with the order's total, each section under its column names. The
-- closing statement runs once, with the last order's variables.
INSERT INTO query (Seq, Description, ExtractionMethod, WithFieldName, FieldDelimeter,
  FieldName4Filename, FieldName4ZipFileName, QueryLoop, QueryPending, SetVar1, SetVar2,
  HeaderAndDetail, QueryHeader, QueryDetail, QueryFooter, QueryExecAfter, SingleZipFile, ExtractEngine)
VALUES (3, 'Orders with lines, one file (header/detail)', 'Single', 1, ';', 'fname', 'zname', '',
  'SELECT o.id AS oid, o.customer_id AS cid, ''orders_with_lines.txt'' AS fname,
  CONCAT(''orders_with_lines_'', DATE_FORMAT(CURDATE(), ''%Y%m%d'')) AS zname
FROM orders o ORDER BY o.id', 'oid', 'cid', 1,
  'SELECT o.id, o.ordered, c.name, c.city FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.id = @oid',
  'SELECT line_no, item, qty, price FROM order_lines WHERE order_id = @oid ORDER BY line_no',
  'SELECT COUNT(*) AS line_count, SUM(qty * price) AS total FROM order_lines WHERE order_id = @oid',
  'INSERT INTO export_log (definition, detail, exported_at) VALUES (''orders with lines'', CONCAT(''up to order '', @oid), NOW())',
  0, 'RAW');

-- One statement file per customer, all packed into one shared archive named from the
-- first customer's row; the closing statement runs once per customer.
INSERT INTO query (Seq, Description, ExtractionMethod, WithFieldName, FieldDelimeter,
  FieldName4Filename, FieldName4ZipFileName, QueryLoop, QueryPending, SetVar1,
  HeaderAndDetail, QueryHeader, QueryDetail, QueryFooter, QueryExecAfter, SingleZipFile, ExtractEngine)
VALUES (4, 'Customer statements, one file each, one archive', 'Multiple', 1, 'TAB', 'fname', 'zname', '',
  'SELECT id AS cid, CONCAT(''statement_customer_'', id, ''.txt'') AS fname,
  CONCAT(''statements_'', DATE_FORMAT(CURDATE(), ''%Y%m%d'')) AS zname
FROM customers ORDER BY id', 'cid', 1,
  'SELECT id, name, city, balance FROM customers WHERE id = @cid',
  'SELECT id AS order_id, ordered, amount FROM orders WHERE customer_id = @cid ORDER BY id',
  'SELECT COUNT(*) AS order_count, SUM(amount) AS total FROM orders WHERE customer_id = @cid',
  'INSERT INTO export_log (definition, detail, exported_at) VALUES (''statements'', CONCAT(''customer '', @cid), NOW())',
  1, 'RAW');

-- The customer list printed from the report template customer_list.rtm (beside the
-- program) into customer_list.pdf, without any window; the summary line comes from
-- the footer query.
INSERT INTO query (Seq, Description, ExtractionMethod, WithFieldName, FieldDelimeter,
  FieldName4Filename, FieldName4ZipFileName, QueryLoop, QueryPending,
  HeaderAndDetail, QueryFooter, QueryExecAfter, ExtractEngine, rtm_filename)
VALUES (5, 'Customer list as PDF (report template)', 'Single', 1, 'TAB', 'fname', '', '',
  'SELECT id, name, city, balance, ''customer_list.txt'' AS fname FROM customers ORDER BY id', 0,
  'SELECT COUNT(*) AS customers, SUM(balance) AS total FROM customers',
  'INSERT INTO export_log (definition, detail, exported_at) VALUES (''customer list'', ''report'', NOW())',
  'RBuilder', 'customer_list');

-- A two-page account statement printed from statement.rtm into statement_nordlicht.pdf:
-- dates and amounts by display formats, long booking texts and the address wrapped,
-- column headings on both pages and "Page N of M" at their foot.
INSERT INTO query (Seq, Description, ExtractionMethod, WithFieldName, FieldDelimeter,
  FieldName4Filename, FieldName4ZipFileName, QueryLoop, QueryPending,
  HeaderAndDetail, QueryHeader, QueryFooter, QueryExecAfter, ExtractEngine, rtm_filename)
VALUES (6, 'Account statement as PDF (report template)', 'Single', 1, 'TAB', 'fname', '', '',
  'SELECT s.seq AS line_no, DATE(''2026-01-02'') + INTERVAL (s.seq * 7) DAY AS booked,
  CONCAT(''Delivery note '', 4100 + s.seq, IF(s.seq % 9 = 0,
    '' - two pallets returned damaged; credited in part after the check of the incoming goods department'', '''')) AS text,
  CAST(IF(s.seq % 9 = 0, -180.40, 95.15 * (s.seq % 13 + 1)) AS DECIMAL(12,2)) AS amount,
  ''statement_nordlicht.txt'' AS fname
FROM seq_1_to_44 s ORDER BY s.seq', 0,
  'SELECT id, name, since, CONCAT(''Speicherstadt, Block B, Kehrwieder 12, 20457 '', city, '', Germany'') AS address
FROM customers WHERE id = 4',
  'SELECT COUNT(*) AS items, SUM(CAST(IF(seq % 9 = 0, -180.40, 95.15 * (seq % 13 + 1)) AS DECIMAL(12,2))) AS total
FROM seq_1_to_44',
  'INSERT INTO export_log (definition, detail, exported_at) VALUES (''statement'', ''report'', NOW())',
  'RBuilder', 'statement');
