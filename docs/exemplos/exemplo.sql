-- The example's sales database: sqlite3 instancia/exemplo.db < exemplo.sql
DROP TABLE IF EXISTS vendas;
CREATE TABLE vendas (
  dia TEXT NOT NULL,        -- yyyy-mm-dd
  cliente TEXT NOT NULL,
  produto TEXT NOT NULL,
  quantidade INTEGER NOT NULL,
  valor NUMERIC NOT NULL
);
INSERT INTO vendas VALUES
  ('2024-01-02', 'Padaria Aurora', 'Farinha 5 kg', 4, 98.40),
  ('2024-01-02', 'Mercado Central', 'Açúcar 1 kg', 12, 59.88),
  ('2024-01-02', 'Mercado Central', 'Café 500 g', 6, 107.40),
  ('2024-01-03', 'Padaria Aurora', 'Fermento 500 g', 2, 31.80),
  ('2024-01-03', 'Empório São José', 'Azeite 500 ml', 3, 119.70),
  ('2024-01-04', 'Mercado Central', 'Farinha 5 kg', 8, 196.80),
  ('2024-01-04', 'Empório São José', 'Café 500 g', 5, 89.50),
  ('2024-01-04', 'Padaria Aurora', 'Açúcar 1 kg', 10, 49.90);
