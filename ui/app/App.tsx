/** The interface's root component. Routes and the workspace shell mount here. */
export function App() {
  return (
    <main className="flex min-h-screen items-center justify-center bg-background text-foreground">
      <div className="text-center">
        <h1 className="text-2xl font-semibold" data-testid="app-title">
          Orbisk
        </h1>
        <p className="mt-2 text-sm text-muted-foreground">Starting…</p>
      </div>
    </main>
  );
}
