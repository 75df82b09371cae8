-- The sample shop: customers, products, orders and their lines. The build
-- turns this text into examples/shop.db; the PostgreSQL tests load it too, so
-- keep it to SQL that both understand.
CREATE TABLE customers (
  id INTEGER PRIMARY KEY,
  name VARCHAR(80) NOT NULL,
  city VARCHAR(40) NOT NULL,
  address VARCHAR(120) NOT NULL
);
CREATE TABLE products (
  id INTEGER PRIMARY KEY,
  name VARCHAR(80) NOT NULL,
  unit VARCHAR(10) NOT NULL,
  price NUMERIC(10,2) NOT NULL
);
CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  order_date VARCHAR(10) NOT NULL,
  status VARCHAR(10) NOT NULL
);
CREATE TABLE order_lines (
  order_id INTEGER NOT NULL REFERENCES orders(id),
  line_no INTEGER NOT NULL,
  product_id INTEGER NOT NULL REFERENCES products(id),
  quantity INTEGER NOT NULL,
  PRIMARY KEY (order_id, line_no)
);

INSERT INTO customers VALUES (1, 'Acme Tools Ltd', 'London', '12 Baker Street');
INSERT INTO customers VALUES (2, 'ООО «Ромашка»', 'Москва', 'ул. Тверская, 7');
INSERT INTO customers VALUES (3, 'Northwind Traders', 'Seattle', '400 Pine Street');
INSERT INTO customers VALUES (4, 'ИП Петров А. В.', 'Казань', 'ул. Баумана, 19');
INSERT INTO customers VALUES (5, 'Blue Harbour Cafe', 'Dublin', '3 Quay Lane');

INSERT INTO products VALUES (1, 'Hammer', 'pcs', 12.50);
INSERT INTO products VALUES (2, 'Screwdriver set', 'set', 24.90);
INSERT INTO products VALUES (3, 'Гвозди 50 мм', 'кг', 3.20);
INSERT INTO products VALUES (4, 'Paint, white', 'l', 8.75);
INSERT INTO products VALUES (5, 'Кисть малярная', 'шт', 2.40);
INSERT INTO products VALUES (6, 'Ladder 2 m', 'pcs', 89.00);
INSERT INTO products VALUES (7, 'Work gloves', 'pair', 4.15);
INSERT INTO products VALUES (8, 'Рулетка 5 м', 'шт', 6.60);

INSERT INTO orders VALUES (101, 1, '2026-03-02', 'paid');
INSERT INTO orders VALUES (102, 2, '2026-03-05', 'paid');
INSERT INTO orders VALUES (103, 3, '2026-03-09', 'open');
INSERT INTO orders VALUES (104, 4, '2026-03-15', 'paid');
INSERT INTO orders VALUES (105, 2, '2026-03-21', 'open');
INSERT INTO orders VALUES (106, 5, '2026-04-01', 'paid');

INSERT INTO order_lines VALUES (101, 1, 1, 4);
INSERT INTO order_lines VALUES (101, 2, 2, 2);
INSERT INTO order_lines VALUES (101, 3, 7, 10);
INSERT INTO order_lines VALUES (102, 1, 3, 25);
INSERT INTO order_lines VALUES (102, 2, 5, 12);
INSERT INTO order_lines VALUES (102, 3, 8, 3);
INSERT INTO order_lines VALUES (102, 4, 4, 6);
INSERT INTO order_lines VALUES (103, 1, 6, 1);
INSERT INTO order_lines VALUES (103, 2, 4, 20);
INSERT INTO order_lines VALUES (104, 1, 3, 5);
INSERT INTO order_lines VALUES (104, 2, 8, 1);
INSERT INTO order_lines VALUES (105, 1, 1, 2);
INSERT INTO order_lines VALUES (105, 2, 7, 4);
INSERT INTO order_lines VALUES (106, 1, 4, 9);
INSERT INTO order_lines VALUES (106, 2, 5, 9);
INSERT INTO order_lines VALUES (106, 3, 2, 1);
