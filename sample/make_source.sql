-- The sample shop: customers, products with pictures, orders, and two years of archived orders.
-- Dates come in the text forms real exports mix; prices are written with decimal commas.
PRAGMA foreign_keys = ON;
CREATE TABLE customers (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  city TEXT,
  email TEXT,
  signed_up TEXT
);
INSERT INTO customers VALUES
  (1, 'Åsa Lindqvist', 'Göteborg', 'asa@example.se', '2021-03-14'),
  (2, 'Zoë Müller', 'Zürich', NULL, '14/03/2021'),
  (3, '王小明', '北京', 'xm.wang@example.cn', '2021-03-15 09:30:00'),
  (4, 'Иван Петров', 'Москва', 'ivan@example.ru', 'Mar 16, 2021'),
  (5, 'Siobhán O''Brien', 'Dún Laoghaire', 'siobhan@example.ie', NULL),
  (6, 'José Ñúñez', 'São Paulo', 'jose@example.br', '20210317'),
  (7, 'Θεόδωρος', 'Αθήνα', NULL, '2021-03-18T11:05:00');
CREATE TABLE products (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  price TEXT,
  weight_kg REAL,
  picture BLOB
);
INSERT INTO products VALUES
  (1, 'Teekanne „Nord“', '24,90', 1.25, x'89504E470D0A1A0A0000000D49484452'),
  (2, 'Café crème 250 g', '7,50', 0.25, NULL),
  (3, 'Bento box 弁当箱', '19,99', 0.4, x'FFD8FFE000104A464946'),
  (4, 'Mug ☕', '9,00', NULL, x'00FF00FF');
CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  product_id INTEGER NOT NULL REFERENCES products(id),
  quantity INTEGER NOT NULL,
  ordered_at TEXT,
  note TEXT
);
INSERT INTO orders VALUES
  (1, 1, 1, 2, '2024-01-05 10:15:00', 'gift wrap'),
  (2, 2, 2, 10, '13/01/2024 08:00:00', NULL),
  (3, 3, 3, 1, '2024-01-07', 'leave at door
second line of the note'),
  (4, 4, 4, 4, '2024-01-08T16:45:30', NULL),
  (5, 1, 2, 3, '25/01/2024 12:00:00', 'repeat customer'),
  (6, 6, 1, 1, '2024-01-10 09:00:00', NULL);
CREATE TABLE orders_2022 (id INTEGER PRIMARY KEY, customer_id INTEGER, product_id INTEGER, quantity INTEGER, ordered_at TEXT, note TEXT);
CREATE TABLE orders_2023 (id INTEGER PRIMARY KEY, customer_id INTEGER, product_id INTEGER, quantity INTEGER, ordered_at TEXT, note TEXT);
INSERT INTO orders_2022 VALUES (101, 1, 1, 1, '2022-02-01 10:00:00', NULL), (102, 2, 3, 2, '2022-05-17 15:20:00', 'express');
INSERT INTO orders_2023 VALUES (201, 3, 2, 5, '2023-07-04 08:30:00', NULL), (202, 7, 4, 1, '2023-12-24 18:00:00', 'Καλά Χριστούγεννα');
