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

-- The hardware catalogue: enough parts for a price list of several pages.
CREATE TABLE parts (
  id INTEGER PRIMARY KEY,
  code VARCHAR(10) NOT NULL,
  name VARCHAR(80) NOT NULL,
  unit VARCHAR(10) NOT NULL,
  price NUMERIC(10,2) NOT NULL,
  stock INTEGER NOT NULL
);
INSERT INTO parts VALUES (1, 'BO-001', 'Bolt M3 x 20', 'pcs', 0.46, 0);
INSERT INTO parts VALUES (2, 'BO-002', 'Bolt M4 x 25', 'pcs', 0.71, 53);
INSERT INTO parts VALUES (3, 'BO-003', 'Bolt M5 x 30', 'pcs', 0.96, 106);
INSERT INTO parts VALUES (4, 'BO-004', 'Bolt M6 x 40', 'pcs', 1.26, 159);
INSERT INTO parts VALUES (5, 'BO-005', 'Bolt M8 x 50', 'pcs', 1.63, 212);
INSERT INTO parts VALUES (6, 'BO-006', 'Bolt M10 x 60', 'pcs', 2.00, 15);
INSERT INTO parts VALUES (7, 'BO-007', 'Bolt M12 x 80', 'pcs', 2.47, 68);
INSERT INTO parts VALUES (8, 'BO-008', 'Bolt M16 x 100', 'pcs', 3.08, 121);
INSERT INTO parts VALUES (9, 'NU-009', 'Nut M3', 'pcs', 0.51, 37);
INSERT INTO parts VALUES (10, 'NU-010', 'Nut M4', 'pcs', 0.76, 90);
INSERT INTO parts VALUES (11, 'NU-011', 'Nut M5', 'pcs', 1.01, 143);
INSERT INTO parts VALUES (12, 'NU-012', 'Nut M6', 'pcs', 1.31, 196);
INSERT INTO parts VALUES (13, 'NU-013', 'Nut M8', 'pcs', 1.68, 249);
INSERT INTO parts VALUES (14, 'NU-014', 'Nut M10', 'pcs', 2.05, 52);
INSERT INTO parts VALUES (15, 'NU-015', 'Nut M12', 'pcs', 2.52, 105);
INSERT INTO parts VALUES (16, 'NU-016', 'Nut M16', 'pcs', 3.13, 158);
INSERT INTO parts VALUES (17, 'WA-017', 'Washer 3 mm', 'pcs', 0.56, 74);
INSERT INTO parts VALUES (18, 'WA-018', 'Washer 4 mm', 'pcs', 0.81, 127);
INSERT INTO parts VALUES (19, 'WA-019', 'Washer 5 mm', 'pcs', 1.06, 180);
INSERT INTO parts VALUES (20, 'WA-020', 'Washer 6 mm', 'pcs', 1.36, 233);
INSERT INTO parts VALUES (21, 'WA-021', 'Washer 8 mm', 'pcs', 1.73, 36);
INSERT INTO parts VALUES (22, 'WA-022', 'Washer 10 mm', 'pcs', 2.10, 89);
INSERT INTO parts VALUES (23, 'WA-023', 'Washer 12 mm', 'pcs', 2.57, 142);
INSERT INTO parts VALUES (24, 'WA-024', 'Washer 16 mm', 'pcs', 3.18, 195);
INSERT INTO parts VALUES (25, 'SC-025', 'Screw 3 x 20', 'box', 0.61, 111);
INSERT INTO parts VALUES (26, 'SC-026', 'Screw 4 x 25', 'box', 0.86, 164);
INSERT INTO parts VALUES (27, 'SC-027', 'Screw 5 x 30', 'box', 1.11, 217);
INSERT INTO parts VALUES (28, 'SC-028', 'Screw 6 x 40', 'box', 1.41, 20);
INSERT INTO parts VALUES (29, 'SC-029', 'Screw 8 x 50', 'box', 1.78, 73);
INSERT INTO parts VALUES (30, 'SC-030', 'Screw 10 x 60', 'box', 2.15, 126);
INSERT INTO parts VALUES (31, 'SC-031', 'Screw 12 x 80', 'box', 2.62, 179);
INSERT INTO parts VALUES (32, 'SC-032', 'Screw 16 x 100', 'box', 3.23, 232);
INSERT INTO parts VALUES (33, 'DR-033', 'Drill bit 3 mm', 'pcs', 0.66, 148);
INSERT INTO parts VALUES (34, 'DR-034', 'Drill bit 4 mm', 'pcs', 0.91, 201);
INSERT INTO parts VALUES (35, 'DR-035', 'Drill bit 5 mm', 'pcs', 1.16, 4);
INSERT INTO parts VALUES (36, 'DR-036', 'Drill bit 6 mm', 'pcs', 1.46, 57);
INSERT INTO parts VALUES (37, 'DR-037', 'Drill bit 8 mm', 'pcs', 1.83, 110);
INSERT INTO parts VALUES (38, 'DR-038', 'Drill bit 10 mm', 'pcs', 2.20, 163);
INSERT INTO parts VALUES (39, 'DR-039', 'Drill bit 12 mm', 'pcs', 2.67, 216);
INSERT INTO parts VALUES (40, 'DR-040', 'Drill bit 16 mm', 'pcs', 3.28, 19);
INSERT INTO parts VALUES (41, 'HI-041', 'Hinge 20 mm', 'pair', 0.71, 185);
INSERT INTO parts VALUES (42, 'HI-042', 'Hinge 25 mm', 'pair', 0.96, 238);
INSERT INTO parts VALUES (43, 'HI-043', 'Hinge 30 mm', 'pair', 1.21, 41);
INSERT INTO parts VALUES (44, 'HI-044', 'Hinge 40 mm', 'pair', 1.51, 94);
INSERT INTO parts VALUES (45, 'HI-045', 'Hinge 50 mm', 'pair', 1.88, 147);
INSERT INTO parts VALUES (46, 'HI-046', 'Hinge 60 mm', 'pair', 2.25, 200);
INSERT INTO parts VALUES (47, 'HI-047', 'Hinge 80 mm', 'pair', 2.72, 3);
INSERT INTO parts VALUES (48, 'HI-048', 'Hinge 100 mm', 'pair', 3.33, 56);
INSERT INTO parts VALUES (49, 'CA-049', 'Cable tie 20 mm', 'pack', 0.76, 222);
INSERT INTO parts VALUES (50, 'CA-050', 'Cable tie 25 mm', 'pack', 1.01, 25);
INSERT INTO parts VALUES (51, 'CA-051', 'Cable tie 30 mm', 'pack', 1.26, 78);
INSERT INTO parts VALUES (52, 'CA-052', 'Cable tie 40 mm', 'pack', 1.56, 131);
INSERT INTO parts VALUES (53, 'CA-053', 'Cable tie 50 mm', 'pack', 1.93, 184);
INSERT INTO parts VALUES (54, 'CA-054', 'Cable tie 60 mm', 'pack', 2.30, 237);
INSERT INTO parts VALUES (55, 'CA-055', 'Cable tie 80 mm', 'pack', 2.77, 40);
INSERT INTO parts VALUES (56, 'CA-056', 'Cable tie 100 mm', 'pack', 3.38, 93);
INSERT INTO parts VALUES (57, 'SA-057', 'Sandpaper P60', 'sheet', 0.81, 9);
INSERT INTO parts VALUES (58, 'SA-058', 'Sandpaper P80', 'sheet', 1.06, 62);
INSERT INTO parts VALUES (59, 'SA-059', 'Sandpaper P100', 'sheet', 1.31, 115);
INSERT INTO parts VALUES (60, 'SA-060', 'Sandpaper P120', 'sheet', 1.61, 168);
INSERT INTO parts VALUES (61, 'SA-061', 'Sandpaper P150', 'sheet', 1.98, 221);
INSERT INTO parts VALUES (62, 'SA-062', 'Sandpaper P180', 'sheet', 2.35, 24);
INSERT INTO parts VALUES (63, 'SA-063', 'Sandpaper P240', 'sheet', 2.82, 77);
INSERT INTO parts VALUES (64, 'SA-064', 'Sandpaper P320', 'sheet', 3.43, 130);
