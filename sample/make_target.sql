create table dbo.customers (id int not null primary key, name nvarchar(100) not null, city nvarchar(100), email nvarchar(200), signed_up date)
create table dbo.best_customers (customer nvarchar(100), city nvarchar(100), orders int, items int)
create table dbo.order_history (id int not null primary key, customer_id int, product_id int, quantity int, ordered_at datetime2, note nvarchar(max))
create table dbo.shop_products (id int not null primary key, name nvarchar(100) not null, price decimal(10,2), weight_kg float, picture varbinary(max))
GO
